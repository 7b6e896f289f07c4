// The one way tests start a process: a program (the built glyfo under one of its
// names, or any tool) or a piece of test code in a forked child, with options.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace glyfo::test {

class Installation;

// The unprivileged user the tests drop to, so that the file system refuses
// what it refuses to ordinary users (tests run as root).
constexpr uid_t kNobody = 65534;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a process is started. Every field has a default that changes nothing.
struct LaunchOptions {
  std::string cwd = "";                         // "" keeps the current one (a command
                                                // of an installation: its home)
  std::map<std::string, std::string> env = {};  // set, replacing
  std::vector<std::string> unset = {};          // removed from the environment
  bool clean_env = false;                  // start from an empty environment (implied for
                                           // a command of an installation: its own)
  std::string input = "";                  // standard input ("" = /dev/null)
  int extra_fd = -1;                       // when >= 3: capture this descriptor too
  std::string* extra_out = nullptr;        // receives what was written on extra_fd
  bool as_nobody = false;                  // drop to kNobody, without extra groups
  rlim_t file_size_limit = RLIM_INFINITY;  // a disk that fills up at this size
  std::vector<int> closed = {};            // descriptors left closed (0, 1, 2)
  bool terminal = false;                   // standard output on a pseudo-terminal
  bool reader_gone = false;                // standard output a pipe nobody reads any
                                           // more (out stays empty)
};

// A started process; Wait() collects its status and output. The destructor
// waits too, so that no test leaves a child behind.
//
// Standard output and error go to unlinked files, so a process that is not
// waited for yet never blocks on them. With a file-size limit they go to
// pipes instead (the limit would cut files short), read in Wait(): such a
// process may stall on a full pipe until then.
class Launched {
 public:
  // Starts argv[0]: a path, or a name looked up on the PATH it gets.
  explicit Launched(const std::vector<std::string>& argv,
                    const LaunchOptions& options = {});
  // Starts a command of `inst` (a name in its bin(), or a path) in the
  // installation's environment with `options.env` over it, from its home
  // unless `options.cwd` says otherwise.
  Launched(const Installation& inst, const std::vector<std::string>& argv,
           const LaunchOptions& options = {});
  // Runs `body` in a forked child of the test process, which exits with its
  // return value; options.env and options.unset change the child's
  // environment, options.input and options.terminal are not used.
  explicit Launched(const std::function<int()>& body, const LaunchOptions& options = {});
  ~Launched();
  Launched(const Launched&) = delete;
  Launched& operator=(const Launched&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the process (once; later calls return the same result).
  RunResult Wait();

 private:
  void Start(const std::vector<std::string>& argv, const std::function<int()>* body,
             const LaunchOptions& options);
  void CloseAll();

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1, extra_ = -1;  // capture files or pipe ends
  bool pipes_ = false;
  int terminal_master_ = -1;
  std::string* extra_out_ = nullptr;
  RunResult result_;
};

// Runs argv[0] (a path, or a name looked up on PATH) and waits.
RunResult Run(const std::vector<std::string>& argv, const LaunchOptions& options = {});
// Runs a command of `inst` (see Launched) and waits.
RunResult Launch(const Installation& inst, const std::vector<std::string>& argv,
                 const LaunchOptions& options = {});
// Runs `body` in a forked child (see Launched) and waits.
RunResult RunInChild(const std::function<int()>& body, const LaunchOptions& options = {});

}  // namespace glyfo::test
