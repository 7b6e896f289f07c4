// The environment stack: directory changes and descriptor redirections, undone in order.
#include "fs/dirstack.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/kpse.h"
#include "base/paths.h"
#include "process/progname.h"
#include "process/terminate.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

enum Op { kNone = 0, CHDIR = 1, REDIRECT = 2 };

struct EnvEntry {
  int op = kNone;
  std::string saved_dir;          // CHDIR: the directory to go back to
  std::array<int, 3> saved_fd{};  // REDIRECT: i itself, or a duplicate of the old i
};

constexpr int kStackSize = 256;
// The entries; slots below index_env are in use. Pushed by the handlers and
// the set-up, unwound by Terminate.
EnvEntry stack_env[kStackSize];

bool Tracing() {
  return kpse::Debug(1024);
}

// Unwinds the whole stack when the run ends: back to the start directory,
// with the descriptors the process started with.
void UnwindAll(int) {
  while (index_env > 0) popenv();
}

// Registers the unwinding once, with the first entry pushed.
void RegisterUnwinding() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  AddExitHook(ExitPhase::kUnwind, UnwindAll);
}

}  // namespace

int index_env = 0;

std::string StartDirectory() {
  std::string dot = ValueOf("KPSE_DOT");
  return dot.empty() ? peek(0) : dot;
}

std::string FromStartDirectory(const std::string& path) {
  if (kpse::IsAbsolute(path)) return path;
  return ConcatPaths(peek(0), path);
}

void FlushStdStreams() {
  std::fflush(stdout);
  fsync(STDOUT_FILENO);
  std::fflush(stderr);
  fsync(STDERR_FILENO);
}

void pushd(const std::string& dir) {
  RegisterUnwinding();
  if (index_env >= kStackSize) {
    Fatal("%s: stack overflow in pushd", progname.c_str());
  }
  EnvEntry& entry = stack_env[index_env];
  entry.saved_dir = CurrentDirectory();
  if (entry.saved_dir.empty()) {
    Fatal("pushd error!");
  }
  entry.op = CHDIR;
  if (Tracing()) {
    std::fprintf(stderr, "At %d, pushing from %s to %s\n", index_env,
                 entry.saved_dir.c_str(), dir.c_str());
  }
  // Counted before the change, so that an unwinding from here goes back.
  ++index_env;
  if (chdir(dir.c_str()) != 0) {
    Fatal("%s: %s", dir.c_str(), std::strerror(errno));
  }
}

void popd() {
  if (index_env == 0) return;
  --index_env;
  EnvEntry& entry = stack_env[index_env];
  if (Tracing()) {
    std::fprintf(stderr, "At %d, popping %s\n", index_env, entry.saved_dir.c_str());
  }
  assert(stack_env[index_env].op == CHDIR);
  std::string dir = std::move(entry.saved_dir);
  entry.op = kNone;
  if (chdir(dir.c_str()) != 0) {
    Fatal("%s: %s", dir.c_str(), std::strerror(errno));
  }
}

const std::string& peek(int level) {
  for (int i = 0; i < index_env; ++i) {
    if (stack_env[i].op == CHDIR) return stack_env[i].saved_dir;
  }
  Fatal("%s: attempt to peek at invalid stack level %d", progname.c_str(), level);
}

void push_fd(const std::array<int, 3>& fds) {
  RegisterUnwinding();
  if (Tracing()) {
    std::fprintf(stderr, "At %d, pushing fds %d %d %d\n", index_env, fds[0], fds[1],
                 fds[2]);
  }
  FlushStdStreams();
  if (index_env >= kStackSize) {
    Fatal("%s: stack overflow in push_fd", progname.c_str());
  }
  EnvEntry& entry = stack_env[index_env];
  entry.op = REDIRECT;
  for (int i = 0; i < 3; ++i) {
    if (fds[i] == i) {
      entry.saved_fd[i] = i;
      continue;
    }
    entry.saved_fd[i] = dup(i);
    if (entry.saved_fd[i] < 0) {
      Fatal("push_fd: dup: %s", std::strerror(errno));
    }
    if (dup2(fds[i], i) < 0) {
      Fatal("push_fd : dup2: %s", std::strerror(errno));
    }
  }
  // Counted only when all three descriptors are done.
  ++index_env;
}

void pop_fd() {
  --index_env;
  EnvEntry& entry = stack_env[index_env];
  assert(stack_env[index_env].op == REDIRECT);
  if (Tracing()) {
    std::fprintf(stderr, "At %d; popping fds %d %d %d\n", index_env, entry.saved_fd[0],
                 entry.saved_fd[1], entry.saved_fd[2]);
  }
  entry.op = kNone;
  FlushStdStreams();
  for (int i = 0; i < 3; ++i) {
    if (entry.saved_fd[i] == i) continue;
    close(i);
    if (dup2(entry.saved_fd[i], i) < 0) {
      Fatal("pop_fd : dup2: %s", std::strerror(errno));
    }
    close(entry.saved_fd[i]);
  }
}

void popenv() {
  if (index_env == 0) return;
  if (stack_env[index_env - 1].op == CHDIR) {
    popd();
  } else {
    pop_fd();
  }
}

}  // namespace glyfo
