// Child commands started in the background and collected later.
#include "child/background.h"

#include <fcntl.h>
#include <poll.h>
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

// Reads what is left in a pipe and closes it.
void Drain(int* fd, std::string* sink) {
  if (*fd < 0) return;
  DrainPipe(*fd, sink);
  CloseFd(fd);
}

// One read from a pipe that poll reported; closes it at its end.
void ReadSome(int* fd, std::string* sink) {
  char buffer[4096];
  ssize_t n = read(*fd, buffer, sizeof buffer);
  if (n > 0) {
    sink->append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    CloseFd(fd);
  }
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

// Reads both pipes until the child has ended (pidfd) or both are closed.
// Signals stay blocked except inside ppoll, which opens them atomically.
void ReadUntilDone(BackgroundCommand* child, int pidfd, std::string* output,
                   std::string* errors, const sigset_t& old_mask) {
  bool done = false;
  for (;;) {
    if (int sig = PendingSignal()) StopAndEnd(child, sig, old_mask);
    struct pollfd fds[3];
    nfds_t count = 0;
    if (child->out_fd >= 0) fds[count++] = {child->out_fd, POLLIN, 0};
    if (child->err_fd >= 0) fds[count++] = {child->err_fd, POLLIN, 0};
    if (pidfd >= 0 && !done) fds[count++] = {pidfd, POLLIN, 0};
    if (count == 0) return;
    if (ppoll(fds, count, nullptr, &old_mask) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == pidfd) {
        done = true;
      } else if (fds[i].fd == child->out_fd) {
        ReadSome(&child->out_fd, output);
      } else if (fds[i].fd == child->err_fd) {
        ReadSome(&child->err_fd, errors);
      }
    }
    if (done) {
      Drain(&child->out_fd, output);
      Drain(&child->err_fd, errors);
      return;
    }
  }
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
  ReadUntilDone(child, pidfd, output, errors, old_mask);
  if (pidfd >= 0) close(pidfd);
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
  Drain(&child->out_fd, output);
  Drain(&child->err_fd, errors);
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
