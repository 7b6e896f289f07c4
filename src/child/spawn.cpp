// The pieces every child start and stop shares.
#include "child/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "process/signals.h"
#include "process/terminate.h"
#include "process/umask.h"

namespace glyfo {

namespace {

// How long a child may take to end after we passed a signal on, before it
// is killed outright: the run must end promptly even if the child ignores it.
constexpr int kGraceMillis = 500;

}  // namespace

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

namespace {

// What the child does between fork and exec. Only async-signal-safe calls:
// on any failure the errno goes up the pipe `report` and the child ends.
[[noreturn]] void StartInChild(char* const* argv, int out_fd, int err_fd,
                               const sigset_t& child_mask, mode_t file_mask, pid_t parent,
                               int report) {
  int error = 0;
  // It dies with the run, however the run ends (even by SIGKILL): a
  // Metafont left behind would go on writing into a removed work directory.
  // The check after it catches a parent that died before the request.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
  if (error == 0 && getppid() != parent) _exit(127);
  if (error == 0 && setpgid(0, 0) != 0) error = errno;
  if (error == 0) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) sigaction(sig, &action, nullptr);
    sigprocmask(SIG_SETMASK, &child_mask, nullptr);
  }
  // What the child writes is the caller's: it gets the caller's mask, not
  // the run's own (0).
  umask(file_mask);
  if (error == 0 && out_fd >= 0 && dup2(out_fd, 1) < 0) error = errno;
  if (error == 0 && err_fd >= 0 && dup2(err_fd, 2) < 0) error = errno;
  if (error == 0) {
    execvp(argv[0], argv);
    error = errno;
  }
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

int SpawnChild(const std::vector<std::string>& argv, int out_fd, int err_fd,
               const sigset_t& child_mask, pid_t* pid) {
  std::vector<char*> args;
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  // The exec's failure comes back through a pipe that the exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) return errno;
  pid_t parent = getpid();
  mode_t file_mask = CallerUmask();
  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (child == 0) {
    close(report[0]);
    StartInChild(args.data(), out_fd, err_fd, child_mask, file_mask, parent, report[1]);
  }
  close(report[1]);
  // Set from here as well, so that the group exists whichever side runs first.
  setpgid(child, child);
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error) && error != 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
}

void StopProcessGroup(pid_t pid, int sig) {
  kill(-pid, sig);
  int status = 0;
  for (int waited = 0; waited < kGraceMillis; waited += 10) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void DrainPipe(int fd, std::string* sink) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) sink->append(buffer, static_cast<size_t>(n));
  }
}

int WatchChild(int pidfd, ChildPipe* pipes, size_t count, const sigset_t& old_mask) {
  bool done = false;
  for (;;) {
    if (int sig = PendingSignal()) return sig;
    struct pollfd fds[4];
    ChildPipe* polled[4];
    nfds_t n = 0;
    for (size_t i = 0; i < count && n < 3; ++i) {
      if (pipes[i].fd < 0) continue;
      polled[n] = &pipes[i];
      fds[n++] = {pipes[i].fd, POLLIN, 0};
    }
    nfds_t pipe_count = n;
    if (pidfd >= 0 && !done) fds[n++] = {pidfd, POLLIN, 0};
    if (n == 0) return 0;
    if (ppoll(fds, n, nullptr, &old_mask) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (i >= pipe_count) {
        done = true;
        continue;
      }
      ChildPipe& pipe = *polled[i];
      char buffer[4096];
      ssize_t got = read(pipe.fd, buffer, sizeof buffer);
      if (got > 0) {
        pipe.sink->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(pipe.fd);
        pipe.fd = -1;
      }
    }
    if (done) {
      // A descendant that outlives the child may hold a pipe open forever.
      for (size_t i = 0; i < count; ++i) {
        if (pipes[i].fd < 0) continue;
        DrainPipe(pipes[i].fd, pipes[i].sink);
        close(pipes[i].fd);
        pipes[i].fd = -1;
      }
      return 0;
    }
  }
}

int ChildOutcome(int wait_status) {
  if (wait_status == -1) return 1;
  if (WIFSIGNALED(wait_status)) {
    int sig = WTERMSIG(wait_status);
    // The child got the signal that ends runs: so does this one, at once.
    if (sig == SIGINT || sig == SIGHUP || sig == SIGTERM) Terminate(3);
    return 128 + sig;
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
}

}  // namespace glyfo
