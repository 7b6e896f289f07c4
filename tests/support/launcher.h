// Starting the built program in ways the common runner does not: as an
// unprivileged user, with a file-size limit, on a terminal, or without waiting.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace glyfo::test {

// The unprivileged user the tests drop to, so that the file system refuses
// what it refuses to ordinary users (tests run as root).
constexpr uid_t kNobody = 65534;

struct LaunchOptions {
  std::map<std::string, std::string> env = {};  // extra variables over the installation's
  std::string cwd = "";                         // "" = the installation's home
  bool as_nobody = false;
  rlim_t file_size_limit = RLIM_INFINITY;  // a disk that fills up at this size
  bool terminal = false;                   // standard output on a pseudo-terminal
};

// What a launch needs, prepared before fork so the child only calls
// async-signal-safe functions.
struct PreparedLaunch {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string cwd;
  std::string out_path, err_path;
};

inline PreparedLaunch PrepareLaunch(const Installation& inst,
                                    const std::vector<std::string>& argv,
                                    const LaunchOptions& options,
                                    const TempDir& scratch) {
  PreparedLaunch p;
  p.args = argv;
  if (!p.args.empty() && p.args[0].find('/') == std::string::npos) {
    p.args[0] = inst.bin() + "/" + p.args[0];
  }
  std::map<std::string, std::string> env = inst.Env();
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, value] : env) p.env.push_back(name + "=" + value);
  p.cwd = options.cwd.empty() ? inst.home() : options.cwd;
  p.out_path = scratch / "out";
  p.err_path = scratch / "err";
  return p;
}

// In the child: descriptors, limits and user, then exec. Never returns.
[[noreturn]] inline void ExecPrepared(const PreparedLaunch& p,
                                      const LaunchOptions& options, int terminal_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  int out =
      terminal_fd >= 0 ? terminal_fd : open(p.out_path.c_str(), O_WRONLY | O_CREAT, 0666);
  int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (null_fd < 0 || out < 0 || err < 0) _exit(120);
  dup2(null_fd, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (options.file_size_limit != RLIM_INFINITY) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    struct rlimit limit = {options.file_size_limit, options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
  }
  if (options.as_nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(122);
  if (chdir(p.cwd.c_str()) != 0) _exit(123);
  std::vector<char*> args, env;
  for (const std::string& a : p.args) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : p.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  execve(args[0], args.data(), env.data());
  _exit(127);
}

// A started program; Wait() collects its status and output.
class Launched {
 public:
  Launched(const Installation& inst, const std::vector<std::string>& argv,
           const LaunchOptions& options = {})
      : prepared_(PrepareLaunch(inst, argv, options, scratch_)) {
    WriteFile(prepared_.out_path, "", 0666);
    WriteFile(prepared_.err_path, "", 0666);
    chmod(scratch_.path().c_str(), 0777);
    int terminal = -1;
    if (options.terminal) {
      // A pseudo-terminal without extra libraries: the child's standard
      // output is the slave side; what it prints there is not needed.
      master_ = posix_openpt(O_RDWR | O_NOCTTY);
      if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
      }
      terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
      fchown(terminal, kNobody, kNobody);
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) ExecPrepared(prepared_, options, terminal);
    if (terminal >= 0) close(terminal);
  }
  ~Launched() {
    if (pid_ > 0) Wait();
    if (master_ >= 0) close(master_);
  }
  pid_t pid() const { return pid_; }
  RunResult Wait() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      result_.out = ReadFile(prepared_.out_path);
      result_.err = ReadFile(prepared_.err_path);
      pid_ = -1;
    }
    return result_;
  }

 private:
  TempDir scratch_;
  PreparedLaunch prepared_;
  pid_t pid_ = -1;
  int master_ = -1;
  RunResult result_;
};

inline RunResult Launch(const Installation& inst, const std::vector<std::string>& argv,
                        const LaunchOptions& options = {}) {
  return Launched(inst, argv, options).Wait();
}

// Lets user nobody run commands in the installation and write where a
// test wants it to: the work directories' parent and the given paths.
inline void OpenToNobody(const Installation& inst,
                         const std::vector<std::string>& paths) {
  chmod(inst.tmp().c_str(), 01777);
  for (const std::string& path : paths) {
    if (chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
  }
}

// A directory on /dev/shm, a tmpfs: another device than the test's temporary
// directory, and quick to fill with many directories and to remove again.
class ShmDir {
 public:
  ShmDir() {
    char pattern[] = "/dev/shm/glyfo-testXXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    path_ = pattern;
    chmod(path_.c_str(), 0755);
  }
  ~ShmDir() { RemoveAll(path_); }
  ShmDir(const ShmDir&) = delete;
  ShmDir& operator=(const ShmDir&) = delete;
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }

 private:
  static void RemoveAll(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
          std::string name = e->d_name;
          if (name != "." && name != "..") RemoveAll(path + "/" + name);
        }
        closedir(dir);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  std::string path_;
};

// The first line of every ls-R we write.
inline const std::string kLsRMagic =
    "% ls-R -- filename database for kpathsea; do not change this line.";

// Names of a directory in the order the directory read returns them, which
// is the order an ls-R block keeps.
inline std::vector<std::string> ReadOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  EXPECT_NE(d, nullptr) << dir;
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// The name lines of one block, in directory-read order.
inline std::string Names(const std::string& dir) {
  std::string text;
  for (const std::string& name : ReadOrder(dir)) text += name + "\n";
  return text;
}

// Rebuild temporaries ("ls" and six characters) left in a directory.
inline std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& name : ListDir(dir)) {
    if (name.size() == 8 && name.compare(0, 2, "ls") == 0 && name != "ls-R") {
      left.push_back(name);
    }
  }
  return left;
}

}  // namespace glyfo::test
