// The end of every run: unwinding, result hand-off, clean-up and exit.
#include "process/terminate.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "process/result.h"
#include "process/signals.h"
#include "process/tempfiles.h"

namespace glyfo {

namespace {

// Set while Terminate runs, so that its own walks are not interrupted by it.
bool terminating = false;
// Set once the unwinding is done and the hand-off has begun.
bool handing_off = false;
// Set once the clean-up has run, so that it runs only once.
bool cleaned_up = false;

// The hooks of each phase, in the order added. Registered by the directory
// stack (unwind) and the set-up (clean-up), run by Terminate.
std::vector<ExitHook>& Hooks(ExitPhase phase) {
  static auto* hooks = new std::vector<ExitHook>[3];
  return hooks[static_cast<int>(phase)];
}

void RunHooks(ExitPhase phase, int status) {
  for (ExitHook hook : Hooks(phase)) hook(status);
}

// Our temporaries go first: a directory that a clean-up hook removes must
// be empty of them.
void CleanUp(int status) {
  if (cleaned_up) return;
  cleaned_up = true;
  CloseCapture();
  RemoveTrackedTempFiles();
  RunHooks(ExitPhase::kCleanUp, status);
}

// An exit that bypasses Terminate (a fatal message of kpathsea) still
// removes the work directory and our temporaries.
void CleanUpAtExit() {
  if (terminating) return;
  terminating = true;
  RunHooks(ExitPhase::kStopChildren, 1);
  CleanUp(1);
}

// Flushes our streams and commits descriptors 0 to 2.
void FlushAll() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) fsync(fd);
}

}  // namespace

void AddExitHook(ExitPhase phase, ExitHook hook) {
  Hooks(phase).push_back(hook);
}

bool Terminating() {
  return terminating;
}

void InstallExitCleanUp() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(CleanUpAtExit);
}

void Terminate(int status) {
  if (handing_off) {
    // A failure inside the hand-off or the clean-up itself: finish without it.
    CleanUp(status);
    std::_Exit(status);
  }
  // An unwind hook that fails re-enters here; the hooks then go on with what
  // is left to undo.
  terminating = true;
  RunHooks(ExitPhase::kStopChildren, status);
  FlushAll();
  RunHooks(ExitPhase::kUnwind, status);
  handing_off = true;
  // A signal recorded at any moment before the hand-off wins: the caller
  // must not take a result from a run that was interrupted.
  if (PendingSignal() != 0) status = 3;
  if (status == 0 && !HandOffResult()) status = 1;
  CleanUp(status);
  std::fflush(nullptr);
  std::_Exit(status);
}

void Fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  Terminate(1);
}

}  // namespace glyfo
