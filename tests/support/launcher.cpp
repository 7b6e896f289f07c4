// Starting programs and forked pieces of test code with their options.
#include "support/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/testenv.h"

extern char** environ;

namespace glyfo::test {

namespace {

// Every descriptor the parent opens for a child is close-on-exec, so that a
// started program holds only the descriptors its options give it, never the
// captures of other runs started beside it.

// An unlinked file: a capture that the child can write whatever user it
// becomes. In /tmp, not $TMPDIR: some tests point TMPDIR at odd places.
int AnonymousFile() {
  char name[] = "/tmp/glyfo-test-outXXXXXX";
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "mkstemp " << name << ": " << std::strerror(errno);
  } else {
    unlink(name);
  }
  return fd;
}

std::string ReadAll(int fd) {
  std::string data;
  char buffer[65536];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, n);
  return data;
}

// Reads every pipe to its end without letting one fill up while another is
// read.
void Drain(std::vector<pollfd> fds, const std::vector<std::string*>& sinks) {
  size_t open_count = fds.size();
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// What the child does between fork and exec (or the body), all prepared in
// the parent: after fork the child calls only async-signal-safe functions.
struct ChildPlan {
  int in = -1, out = -1, err = -1, extra = -1;
  int extra_target = -1;
  std::vector<int> parent_ends;  // the parent's pipe ends, not for the child
  const std::vector<int>* closed = nullptr;
  rlim_t file_size_limit = RLIM_INFINITY;
  bool as_nobody = false;
  const char* cwd = nullptr;  // nullptr keeps the current directory
};

// Makes `fd` the child's descriptor `target`, open across exec.
bool MoveTo(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;  // dup2 would keep FD_CLOEXEC
  return dup2(fd, target) == target;
}

// In the child: descriptors, limit, directory, user. Returns 0, or the
// status the child leaves with because a step failed.
int SetUpChild(const ChildPlan& p) {
  if (p.in < 0 || p.out < 0 || p.err < 0) return 120;
  if (!MoveTo(p.in, 0) || !MoveTo(p.out, 1) || !MoveTo(p.err, 2)) return 120;
  if (p.extra >= 0 && !MoveTo(p.extra, p.extra_target)) return 120;
  for (int fd : {p.in, p.out, p.err, p.extra}) {
    if (fd > 2 && fd != p.extra_target) close(fd);  // a body child does not exec
  }
  for (int fd : p.parent_ends) {
    if (fd != p.extra_target) close(fd);  // that number is now the extra capture
  }
  for (int fd : *p.closed) close(fd);
  if (p.file_size_limit != RLIM_INFINITY) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    struct rlimit limit = {p.file_size_limit, p.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 121;
  }
  if (p.cwd && chdir(p.cwd) != 0) return 123;
  if (p.as_nobody &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    return 122;
  }
  return 0;
}

// The environment a program starts with.
std::vector<std::string> EnvironmentFor(const LaunchOptions& options) {
  std::vector<std::string> entries;
  if (!options.clean_env) {
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool unset = std::find(options.unset.begin(), options.unset.end(), name) !=
                   options.unset.end();
      if (!options.env.count(name) && !unset) entries.push_back(entry);
    }
  }
  for (const auto& [name, value] : options.env) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Launched::Launched(const std::vector<std::string>& argv, const LaunchOptions& options) {
  Start(argv, nullptr, options);
}

Launched::Launched(const Installation& inst, const std::vector<std::string>& argv,
                   const LaunchOptions& options) {
  LaunchOptions own = options;
  std::map<std::string, std::string> env = inst.Env();
  for (const std::string& name : options.unset) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  own.env = env;
  own.unset.clear();
  own.clean_env = true;
  if (own.cwd.empty()) own.cwd = inst.home();
  std::vector<std::string> args = argv;
  if (!args.empty() && args[0].find('/') == std::string::npos) {
    args[0] = inst.bin() + "/" + args[0];
  }
  Start(args, nullptr, own);
}

Launched::Launched(const std::function<int()>& body, const LaunchOptions& options) {
  Start({}, &body, options);
}

void Launched::Start(const std::vector<std::string>& argv,
                     const std::function<int()>* body, const LaunchOptions& options) {
  ChildPlan plan;
  std::vector<int> child_ends;  // closed in the parent once the child has them
  pipes_ = options.file_size_limit != RLIM_INFINITY;
  auto capture = [&](int* parent_fd) {
    if (!pipes_) return *parent_fd = AnonymousFile();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return -1;
    }
    *parent_fd = ends[0];
    plan.parent_ends.push_back(ends[0]);
    child_ends.push_back(ends[1]);
    return ends[1];
  };

  int in_write = -1;
  if (!options.input.empty() && !body) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      plan.in = ends[0];
      in_write = ends[1];
      plan.parent_ends.push_back(in_write);
      child_ends.push_back(ends[0]);
    }
  } else {
    plan.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    child_ends.push_back(plan.in);
  }
  if (options.reader_gone) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    close(ends[0]);
    plan.out = ends[1];
    child_ends.push_back(plan.out);
  } else if (options.terminal && !body) {
    // A pseudo-terminal without extra libraries: the child's standard output
    // is the slave side; what it prints there is not needed.
    terminal_master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_master_ < 0 || grantpt(terminal_master_) != 0 ||
        unlockpt(terminal_master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    } else {
      plan.out = open(ptsname(terminal_master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (plan.out >= 0 && fchown(plan.out, kNobody, kNobody) != 0) {
        ADD_FAILURE() << "fchown terminal: " << std::strerror(errno);
      }
      child_ends.push_back(plan.out);
    }
  } else {
    plan.out = capture(&out_);
  }
  plan.err = capture(&err_);
  if (options.extra_fd >= 3) {
    plan.extra = capture(&extra_);
    plan.extra_target = options.extra_fd;
    extra_out_ = options.extra_out;
  }
  plan.closed = &options.closed;
  plan.file_size_limit = options.file_size_limit;
  plan.as_nobody = options.as_nobody;
  plan.cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

  std::vector<std::string> env = EnvironmentFor(options);
  std::vector<std::string> args = argv;
  std::vector<char*> env_pointers = Pointers(env), arg_pointers = Pointers(args);

  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (int failed = SetUpChild(plan)) _exit(failed);
    if (body) {
      for (const std::string& name : options.unset) unsetenv(name.c_str());
      for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
      int status = (*body)();
      std::fflush(nullptr);
      _exit(status);
    }
    environ = env_pointers.data();
    execvp(arg_pointers[0], arg_pointers.data());
    _exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  for (int fd : child_ends) {
    if (fd >= 0) close(fd);
  }
  if (in_write >= 0) {
    ssize_t ignored = write(in_write, options.input.data(), options.input.size());
    (void)ignored;
    close(in_write);
  }
}

Launched::~Launched() {
  Wait();
}

RunResult Launched::Wait() {
  if (pid_ <= 0) {
    CloseAll();  // nothing started, or waited for already
    return result_;
  }
  std::string extra;
  if (pipes_) {
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    for (auto [fd, sink] : {std::pair{out_, &result_.out}, std::pair{err_, &result_.err},
                            std::pair{extra_, &extra}}) {
      if (fd < 0) continue;
      fds.push_back({fd, POLLIN, 0});
      sinks.push_back(sink);
    }
    Drain(fds, sinks);
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!pipes_) {
    if (out_ >= 0) result_.out = ReadAll(out_);
    if (err_ >= 0) result_.err = ReadAll(err_);
    if (extra_ >= 0) extra = ReadAll(extra_);
  }
  if (extra_out_) *extra_out_ = extra;
  CloseAll();
  return result_;
}

void Launched::CloseAll() {
  for (int* fd : {&out_, &err_, &extra_, &terminal_master_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

RunResult Run(const std::vector<std::string>& argv, const LaunchOptions& options) {
  return Launched(argv, options).Wait();
}

RunResult Launch(const Installation& inst, const std::vector<std::string>& argv,
                 const LaunchOptions& options) {
  return Launched(inst, argv, options).Wait();
}

RunResult RunInChild(const std::function<int()>& body, const LaunchOptions& options) {
  return Launched(body, options).Wait();
}

}  // namespace glyfo::test
