// The pieces every child start and stop shares.
#include "child/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "process/signals.h"
#include "process/terminate.h"
#include "process/umask.h"

extern char** environ;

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

int SpawnChild(const std::vector<std::string>& argv, int out_fd, int err_fd,
               const sigset_t& child_mask, pid_t* pid) {
  std::vector<char*> args;
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = StopSignals();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &child_mask);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  // Pipe ends of ours are close-on-exec; dup2 gives the child its own copy.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // The child starts with the caller's file-creation mask, not with the
  // run's own (0): what it writes is the caller's.
  mode_t run_mask = umask(CallerUmask());
  int error = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
  umask(run_mask);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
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
