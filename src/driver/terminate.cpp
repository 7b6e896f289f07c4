// The end of every run: unwinding, result hand-off, clean-up and exit.
#include "driver/terminate.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/setup.h"
#include "fileutil/filetest.h"
#include "fileutil/walk.h"
#include "stackenv/stackenv.h"
#include "variables/variables.h"

namespace glyfo {

namespace {

// Descriptor that receives the result instead of standard output; -1 for
// standard output. Set by the PK maker, read and reset by HandOff.
int result_fd = -1;
// The signal recorded by OnSignal; 0 when none. Read at safe points.
volatile sig_atomic_t recorded_signal = 0;
// Set while Terminate runs, so that its own walks are not interrupted by it.
bool terminating = false;
// Set once the stack is unwound and the hand-off has begun.
bool handing_off = false;

// Our temporary files outside the work directory, removed by Terminate.
std::vector<std::string>& TempFiles() {
  static auto* files = new std::vector<std::string>;
  return *files;
}

// Functions that Terminate calls first; registered by lower layers (the
// background children), read by RunTerminateHooks.
std::vector<void (*)()>& TerminateHooks() {
  static auto* hooks = new std::vector<void (*)()>;
  return *hooks;
}

void RunTerminateHooks() {
  for (void (*hook)() : TerminateHooks()) hook();
}

void OnSignal(int signal) {
  if (recorded_signal == 0) recorded_signal = signal;
}

// Copies the captured result lines, without their line ends, to standard
// output or to result_fd.
void HandOff(int status) {
  if (status == 0) {
    std::optional<std::string> path = GetVal("STDOUT");
    std::FILE* file = path ? std::fopen(path->c_str(), "r") : nullptr;
    if (file) {
      if (result_fd >= 0) push_fd({0, result_fd, 2});
      char* line = nullptr;
      size_t capacity = 0;
      ssize_t length;
      while ((length = getline(&line, &capacity, file)) > 0) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
          --length;
        std::fwrite(line, 1, length, stdout);
      }
      std::free(line);
      std::fclose(file);
      std::fflush(stdout);
      if (result_fd >= 0) {
        pop_fd();
        result_fd = -1;
      }
    }
  }
  if (!work_dir.empty() && TestFile('d', work_dir)) TrimAndRemoveTree(work_dir);
  for (const std::string& file : TempFiles()) unlink(file.c_str());
  TempFiles().clear();
}

// An exit that bypasses Terminate (a fatal message of kpathsea) still
// removes the work directory and our temporaries.
void RemoveLeftoversAtExit() {
  if (terminating) return;
  terminating = true;
  RunTerminateHooks();
  if (!work_dir.empty() && TestFile('d', work_dir)) TrimAndRemoveTree(work_dir);
  for (const std::string& file : TempFiles()) unlink(file.c_str());
}

}  // namespace

void InstallSignalHandlers() {
  std::atexit(RemoveLeftoversAtExit);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a child returns EINTR
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
}

int PendingSignal() {
  return recorded_signal;
}

void CheckInterrupt() {
  if (recorded_signal != 0 && !terminating) Terminate(3);
}

void AddTerminateHook(void (*hook)()) {
  TerminateHooks().push_back(hook);
}

void TrackTempFile(const std::string& path) {
  TempFiles().push_back(path);
}

void UntrackTempFile(const std::string& path) {
  auto& files = TempFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void SetResultFd(int n) {
  result_fd = n;
}

void CloseAllStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) fsync(fd);
  if (capture_file) {
    std::fclose(capture_file);
    capture_file = nullptr;
  }
}

void Terminate(int status) {
  if (handing_off) {
    // A failure inside the hand-off itself: clean up without it.
    if (!work_dir.empty()) TrimAndRemoveTree(work_dir);
    std::_Exit(status);
  }
  // A failing pop re-enters here with the failed entry already uncounted;
  // the unwinding then goes on with the entries below it.
  terminating = true;
  RunTerminateHooks();
  CloseAllStreams();
  while (index_env > 0) popenv();
  handing_off = true;
  // A signal recorded at any moment before the hand-off wins: the caller
  // must not take a result from a run that was interrupted.
  if (recorded_signal != 0) status = 3;
  HandOff(status);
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
