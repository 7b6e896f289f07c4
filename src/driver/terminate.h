// The end of every run: unwinding, result hand-off, clean-up and exit.
#pragma once

#include <string>

namespace glyfo {

// Ends the run: closes streams, unwinds the environment stack, hands the
// captured result over when the status is 0 (3 when a signal was recorded),
// removes the work directory and our temporary files, and exits.
[[noreturn]] void Terminate(int status);
// Writes the formatted message and a newline on standard error, then Terminate(1).
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the result to descriptor n instead of standard output.
void SetResultFd(int n);
// Flushes every stream of ours, commits descriptors 0 to 2, closes the rest.
void CloseAllStreams();

// Signal handling: the handler only records the signal; the run ends with
// status 3 at the next safe point.
void InstallSignalHandlers();
// The recorded signal, 0 when none.
int PendingSignal();
// A safe point: ends the run with Terminate(3) when a signal was recorded.
void CheckInterrupt();

// Registers a function that Terminate (and an exit that bypasses it) calls
// first, before anything is unwound: for work that must not outlive the run,
// such as a child command still running in the background.
void AddTerminateHook(void (*hook)());

// Temporary files of ours outside the work directory (absolute paths):
// Terminate removes those still registered.
void TrackTempFile(const std::string& path);
void UntrackTempFile(const std::string& path);

}  // namespace glyfo
