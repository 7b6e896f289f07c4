// Child commands: quiet standard streams, and running a program without a shell.
#include "child/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fs/dirstack.h"
#include "process/signals.h"
#include "process/terminate.h"

extern char** environ;

namespace glyfo {

namespace {

// How long a child may take to end after we passed a signal on, before it
// is killed outright: the run must end promptly even if the child ignores it.
constexpr int kGraceMillis = 500;

// The signals that end a run: blocked while we start and watch a child, so
// that none can slip in between our check and the wait.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

bool IsStopSignal(int sig) {
  return sig == SIGINT || sig == SIGHUP || sig == SIGTERM;
}

// Waits for `pid` without being interrupted; the child's wait status, or -1.
int WaitUninterrupted(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Passes `sig` on to the child, waits for it (killing it when it outlasts
// the grace period), restores the signal mask and ends the run.
[[noreturn]] void StopChild(pid_t pid, int sig, const sigset_t& old_mask) {
  kill(-pid, sig);
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < kGraceMillis && !ended; waited += 10) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    ended = r == pid || (r < 0 && errno != EINTR);
    if (!ended) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!ended) {
    kill(-pid, SIGKILL);
    WaitUninterrupted(pid);
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  Terminate(3);
}

// Turns a wait status into our result: 0, or a non-zero failure. A child
// killed by one of the stop signals ends the run as if we had got it.
int Outcome(int status, const sigset_t& old_mask) {
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (status == -1) return 1;
  if (WIFSIGNALED(status)) {
    if (IsStopSignal(WTERMSIG(status))) Terminate(3);
    return 128 + WTERMSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Starts argv with the stop signals at their default dispositions and the
// signal mask we had before blocking them. `pipe_fds`, when given, becomes
// the child's standard output. 0 or an errno value.
int Spawn(const std::vector<std::string>& argv, const int* pipe_fds,
          const sigset_t& old_mask, pid_t* pid) {
  std::vector<char*> args;
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = StopSignals();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &old_mask);
  // A process group of its own, so that stopping the child reaches whatever
  // it started (a converter behind a wrapper script), while our own group,
  // shared with the calling TeX program, is never signalled.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_fds != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }
  int error = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

// Reads everything the child still has in the pipe without blocking: a
// descendant that outlives it may hold the pipe open forever.
void Drain(int fd, std::string* output) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) output->append(buffer, static_cast<size_t>(n));
  }
}

// Watches the child (and the pipe from it, when `out_fd` >= 0) until it
// ends. Signals stay blocked except inside ppoll, which unblocks them
// atomically: a signal that arrives at any moment interrupts the wait and
// is passed on to the child.
int Watch(pid_t pid, int out_fd, std::string* output, const sigset_t& old_mask) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool child_done = false;
  for (;;) {
    if (int sig = PendingSignal()) StopChild(pid, sig, old_mask);
    struct pollfd fds[2];
    nfds_t count = 0;
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (pidfd >= 0 && !child_done) fds[count++] = {pidfd, POLLIN, 0};
    if (count == 0) break;
    if (ppoll(fds, count, nullptr, &old_mask) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0 && fds[i].fd == pidfd) child_done = true;
    }
    if (out_fd >= 0 && fds[0].revents != 0) {
      char buffer[4096];
      ssize_t n = read(out_fd, buffer, sizeof buffer);
      if (n > 0) {
        output->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(out_fd);
        out_fd = -1;
      }
    }
    if (child_done && out_fd >= 0) {
      Drain(out_fd, output);
      close(out_fd);
      out_fd = -1;
    }
  }
  if (out_fd >= 0) close(out_fd);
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
  int error = Spawn(argv, output != nullptr ? pipe_fds : nullptr, old_mask, &pid);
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
