// Set-up for in-process tests, and running a piece of a test as an unprivileged user.
#include "base/kpse.h"
#include "cli/program.h"
#include "process/progname.h"
#include "settings/variables.h"
#include "support/inprocess.h"
#include "support/testenv.h"
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

namespace glyfo::test {

void InitInProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  static TempDir* cnf_dir = new TempDir;  // lives for the whole test process
  WriteFile(cnf_dir->path() + "/texmf.cnf",
            "TEXMFMAIN = " + cnf_dir->path() + "\nGLYFO_CNF_ONLY = fromcnf\n");
  setenv("TEXMFCNF", cnf_dir->path().c_str(), 1);
  char* self = realpath("/proc/self/exe", nullptr);
  kpse::SetProgramName(self, "glyfotest");
  std::free(self);
  progname = "glyfotest";
  InitVariableTable();
}

int AsUnprivileged(int (*body)(void* arg), void* arg) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    _exit(body(arg));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace glyfo::test
