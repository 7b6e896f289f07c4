// Child commands: quiet standard streams, and running a program without a shell.
#include "child/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "child/spawn.h"
#include "fs/dirstack.h"
#include "process/signals.h"
#include "process/terminate.h"

namespace glyfo {

namespace {

// Waits for `pid` without being interrupted; the child's wait status, or -1.
int WaitUninterrupted(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Passes `sig` on to the child's group, waits for the child, restores the
// signal mask and ends the run: an interrupt ends it at once.
[[noreturn]] void StopChild(pid_t pid, int sig, const sigset_t& old_mask) {
  StopProcessGroup(pid, sig);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  Terminate(3);
}

// Restores the signal mask and turns a wait status into our result.
int Outcome(int status, const sigset_t& old_mask) {
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return ChildOutcome(status);
}

// Watches the child (and the pipe from it, when `out_fd` >= 0) until it
// ends; a signal that arrives at any moment is passed on to the child.
int Watch(pid_t pid, int out_fd, std::string* output, const sigset_t& old_mask) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ChildPipe pipe = {out_fd, output};
  if (int sig = WatchChild(pidfd, &pipe, out_fd >= 0 ? 1 : 0, old_mask)) {
    if (pipe.fd >= 0) close(pipe.fd);
    if (pidfd >= 0) close(pidfd);
    StopChild(pid, sig, old_mask);
  }
  if (pidfd >= 0) {
    close(pidfd);
    return Outcome(WaitUninterrupted(pid), old_mask);
  }
  // Without pidfd support: wait with the signals open, checking after
  // every interruption.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
    if (int sig = PendingSignal()) StopChild(pid, sig, old_mask);
  }
  return Outcome(status, old_mask);
}

int Run(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) {
    errno = ENOENT;
    return -1;
  }
  CheckInterrupt();
  FlushStdStreams();
  int pipe_fds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipe_fds, O_CLOEXEC) < 0) return -1;

  sigset_t stop = StopSignals(), old_mask;
  sigprocmask(SIG_BLOCK, &stop, &old_mask);
  pid_t pid = 0;
  int error = SpawnChild(argv, output != nullptr ? pipe_fds[1] : -1, -1, old_mask, &pid);
  if (output != nullptr) close(pipe_fds[1]);
  if (error != 0) {
    if (output != nullptr) close(pipe_fds[0]);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    CheckInterrupt();
    errno = error;
    return -1;
  }
  return Watch(pid, output != nullptr ? pipe_fds[0] : -1, output, old_mask);
}

}  // namespace

void QuietStdio() {
  std::FILE* null_in = std::fopen("/dev/null", "r");
  if (null_in == nullptr) {
    Fatal("/dev/null: %s", std::strerror(errno));
  }
  // Children get the null device as descriptor 0, not this stream's own.
  fcntl(fileno(null_in), F_SETFD, FD_CLOEXEC);
  push_fd({fileno(null_in), 2, 2});
}

int RunCommand(const std::vector<std::string>& argv) {
  return Run(argv, nullptr);
}

int RunCommandCapture(const std::vector<std::string>& argv, std::string* output) {
  output->clear();
  return Run(argv, output);
}

std::string CommandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& word : argv) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace glyfo
