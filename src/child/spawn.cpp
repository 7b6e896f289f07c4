// The pieces every child start and stop shares.
#include "child/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "process/terminate.h"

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
  int error = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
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
