// The end of every run: unwinding, result hand-off, clean-up and exit.
#pragma once

namespace glyfo {

// When an exit hook runs: kStopChildren first of all (children still running
// in the background are stopped and waited for), kUnwind before the result
// is handed over (the directory stack goes back to the start directory
// there), kCleanUp after it (the work directory and directories a failed
// run made go there). kStopChildren and kCleanUp also run on exits that
// bypass Terminate. A hook gets the run's exit status; an exit that
// bypasses Terminate counts as a failure (1).
enum class ExitPhase { kStopChildren, kUnwind, kCleanUp };
using ExitHook = void (*)(int status);

// Registers `hook` for `phase`; hooks of a phase run in the order added.
void AddExitHook(ExitPhase phase, ExitHook hook);

// Ends the run: flushes the streams, runs the unwind hooks, hands the
// captured result over when the status is 0 (3 when a signal was recorded),
// removes our temporary files, runs the clean-up hooks and exits.
[[noreturn]] void Terminate(int status);
// Writes the formatted message and a newline on standard error, then
// Terminate(1). For failures a command can't get over.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True once Terminate has begun (its own walks must not be interrupted).
bool Terminating();
// Makes the clean-up hooks run at exit(), for exits that bypass Terminate
// (a fatal message of kpathsea). Idempotent.
void InstallExitCleanUp();

}  // namespace glyfo
