// Child commands started in the background: the program goes on with its
// own work while they run, and collects their output later.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace glyfo {

// A child started by StartBackground. Its standard output and standard error
// go into pipes of their own and are read when it is collected.
struct BackgroundCommand {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  int start_error = 0;  // errno of a start that failed, 0 otherwise
};

// Starts argv[0] (looked up on PATH) with argv in the current directory, with
// our standard input and environment, in a process group of its own, and
// returns at once. Until it is collected or stopped, the end of the run stops it (passing
// on the signal that ended the run, or SIGTERM) and waits for it. A start that fails is
// remembered in `start_error` and reported by FinishBackground.
BackgroundCommand StartBackground(const std::vector<std::string>& argv);
// Waits for the child and reads its standard output into `output` and its
// standard error into `errors`. Returns 0 on success, -1 when it could not be
// started (errno set), any other value when it failed. A signal to us while
// waiting is passed on to the child, which is waited for, and the run ends
// with status 3; so does a child killed by SIGINT, SIGHUP or SIGTERM.
int FinishBackground(BackgroundCommand* child, std::string* output, std::string* errors);
// Stops a child that is no longer wanted: SIGTERM, SIGKILL when it outlasts
// a short grace period, then waits for it. Its output is discarded.
void StopBackground(BackgroundCommand* child);

}  // namespace glyfo
