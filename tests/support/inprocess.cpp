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

}  // namespace glyfo::test
