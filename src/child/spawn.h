// The pieces every child start and stop shares: the stop signals, starting
// a program in a process group of its own, stopping that group, reading the
// rest of a pipe and reading a wait status.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace glyfo {

// The signals that end a run: blocked while we start and watch a child, so
// that none can slip in between our check and the wait.
sigset_t StopSignals();

// Starts argv[0] (looked up on PATH) with argv, the stop signals and SIGPIPE
// at their default dispositions and `child_mask` as its signal mask, in a
// process group of its own: stopping the child then reaches whatever it
// started (a converter behind a wrapper script), while our own group, shared
// with the calling TeX program, is never signalled. The child gets SIGKILL
// when this process dies, however it dies, and the caller's file-creation
// mask (CallerUmask), not the run's own. `out_fd` and `err_fd`, when not
// -1, become its standard output and error. 0 or an errno value (the exec's
// own when the program can't be started).
int SpawnChild(const std::vector<std::string>& argv, int out_fd, int err_fd,
               const sigset_t& child_mask, pid_t* pid);

// Sends `sig` to the child's process group, gives it half a second to end,
// kills the group when it has not, and waits for the child, so that nothing
// it started outlives the run.
void StopProcessGroup(pid_t pid, int sig);

// Reads what is left in the pipe `fd` without blocking (a descendant that
// outlives the child may hold it open forever) into `sink`.
void DrainPipe(int fd, std::string* sink);

// A pipe from a child and where what it carries goes. `fd` becomes -1 once
// the pipe is closed.
struct ChildPipe {
  int fd;
  std::string* sink;
};

// Reads `pipes` until the child behind `pidfd` has ended (then the rest of
// each pipe is drained) or, without a pidfd (-1), until every pipe is
// closed; the pipes are closed then. The stop signals stay blocked except
// inside ppoll, which opens them atomically, so none is missed. Returns the
// recorded signal when one ends the watch early (the pipes then stay open
// for the caller, who stops the child), 0 otherwise.
int WatchChild(int pidfd, ChildPipe* pipes, size_t count, const sigset_t& old_mask);

// A child's wait status as our result: 0, the exit status, 128 + a signal,
// 1 when there is none (-1). A child killed by SIGINT, SIGHUP or SIGTERM
// ends the run with status 3, as if we had got the signal.
int ChildOutcome(int wait_status);

}  // namespace glyfo
