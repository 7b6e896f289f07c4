// Set-up for tests that call the library in-process.
#include "support/inprocess.h"

#include <unistd.h>

#include <cstdlib>

#include "base/kpse.h"
#include "cli/program.h"
#include "process/progname.h"
#include "settings/variables.h"
#include "support/testenv.h"

namespace glyfo::test {

namespace {

// The directory of the in-process texmf.cnf and the process that made it.
// It lives for the whole test process and goes when that process exits;
// children the tests fork may exit too, and must leave it alone.
TempDir* cnf_dir = nullptr;
pid_t cnf_owner = 0;

void RemoveCnfDir() {
  if (getpid() == cnf_owner) delete cnf_dir;
}

}  // namespace

void InitInProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  cnf_dir = new TempDir;
  cnf_owner = getpid();
  std::atexit(RemoveCnfDir);
  WriteFile(cnf_dir->path() + "/texmf.cnf",
            "TEXMFMAIN = " + cnf_dir->path() + "\nGLYFO_CNF_ONLY = fromcnf\n");
  setenv("TEXMFCNF", cnf_dir->path().c_str(), 1);
  char* self = realpath("/proc/self/exe", nullptr);
  kpse::SetProgramName(self, "glyfotest");
  std::free(self);
  progname = "glyfotest";
  InitVariableTable();
}

}  // namespace glyfo::test
