// Child commands started in the background and collected later.
#include "child/background.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "child/spawn.h"
#include "process/signals.h"
#include "process/terminate.h"

namespace glyfo {

namespace {

// Children started and not yet collected or stopped. Written by the
// functions below, read by the terminate hook, which stops every one left.
std::vector<pid_t>& Pending() {
  static auto* pids = new std::vector<pid_t>;
  return *pids;
}

void Forget(pid_t pid) {
  auto& pids = Pending();
  pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
}

// The exit hook: the run is ending, so every child still running in the
// background gets the signal that ended it (SIGTERM when none did).
void StopAllPending(int) {
  int sig = PendingSignal() != 0 ? PendingSignal() : SIGTERM;
  std::vector<pid_t> pids;
  pids.swap(Pending());
  for (pid_t pid : pids) StopProcessGroup(pid, sig);
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

[[noreturn]] void StopAndEnd(BackgroundCommand* child, int sig,
                             const sigset_t& old_mask) {
  Forget(child->pid);
  StopProcessGroup(child->pid, sig);
  CloseFd(&child->out_fd);
  CloseFd(&child->err_fd);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  Terminate(3);
}

}  // namespace

BackgroundCommand StartBackground(const std::vector<std::string>& argv) {
  BackgroundCommand child;
  CheckInterrupt();
  if (argv.empty()) {
    child.start_error = ENOENT;
    return child;
  }
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) < 0) {
    child.start_error = errno;
    return child;
  }
  if (pipe2(err, O_CLOEXEC) < 0) {
    child.start_error = errno;
    close(out[0]);
    close(out[1]);
    return child;
  }
  // The stop signals are blocked while the child starts; it gets them back
  // at their default dispositions and with the mask we had.
  sigset_t stop = StopSignals(), old_mask;
  sigprocmask(SIG_BLOCK, &stop, &old_mask);
  int error = SpawnChild(argv, out[1], err[1], old_mask, &child.pid);
  if (error == 0) {
    static bool hooked = false;
    if (!hooked) AddExitHook(ExitPhase::kStopChildren, StopAllPending);
    hooked = true;
    Pending().push_back(child.pid);
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  close(out[1]);
  close(err[1]);
  if (error != 0) {
    close(out[0]);
    close(err[0]);
    child.pid = -1;
    child.start_error = error;
    return child;
  }
  child.out_fd = out[0];
  child.err_fd = err[0];
  return child;
}

int FinishBackground(BackgroundCommand* child, std::string* output, std::string* errors) {
  output->clear();
  errors->clear();
  if (child->pid < 0) {
    errno = child->start_error != 0 ? child->start_error : ECHILD;
    return -1;
  }
  sigset_t stop = StopSignals(), old_mask;
  sigprocmask(SIG_BLOCK, &stop, &old_mask);
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0));
  ChildPipe pipes[] = {{child->out_fd, output}, {child->err_fd, errors}};
  int sig = WatchChild(pidfd, pipes, 2, old_mask);
  child->out_fd = pipes[0].fd;
  child->err_fd = pipes[1].fd;
  if (pidfd >= 0) close(pidfd);
  if (sig != 0) StopAndEnd(child, sig, old_mask);
  // Without pidfd support the pipes told the end: wait with the signals
  // open, checking after every interruption.
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
    if (int sig = PendingSignal()) StopAndEnd(child, sig, old_mask);
  }
  Forget(child->pid);
  child->pid = -1;
  if (child->out_fd >= 0) DrainPipe(child->out_fd, output);
  if (child->err_fd >= 0) DrainPipe(child->err_fd, errors);
  CloseFd(&child->out_fd);
  CloseFd(&child->err_fd);
  return ChildOutcome(status);
}

void StopBackground(BackgroundCommand* child) {
  if (child->pid >= 0) {
    Forget(child->pid);
    StopProcessGroup(child->pid, SIGTERM);
    child->pid = -1;
  }
  CloseFd(&child->out_fd);
  CloseFd(&child->err_fd);
}

}  // namespace glyfo
