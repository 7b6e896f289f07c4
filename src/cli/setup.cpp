// The run set-up: work directory, capture file, configuration and defaults.
#include "cli/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "cli/config.h"
#include "fs/dirstack.h"
#include "fs/filetest.h"
#include "fs/leftovers.h"
#include "fs/walk.h"
#include "process/progname.h"
#include "process/result.h"
#include "process/signals.h"
#include "process/terminate.h"
#include "process/umask.h"
#include "settings/expand.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// How many work directories of dead runs one run removes at most.
constexpr int kDeadWorkDirsPerRun = 8;

// Path of the run's private work directory; empty before the set-up. Set by
// MakeWorkDir, removed by the clean-up hook when the run ends.
std::string work_dir;

void RemoveWorkDir(int) {
  if (!work_dir.empty() && TestFile('d', work_dir)) TrimAndRemoveTree(work_dir);
}

std::string TemporaryDirectory() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    std::optional<std::string> value = GetVal(name);
    if (value && !value->empty()) return *value;
  }
  return "/tmp";
}

// Makes the private work directory: mode 0700 and a name nobody else can
// take (mkdtemp), below a temporary directory that is created when missing.
void MakeWorkDir() {
  std::string tmp = TemporaryDirectory();
  std::string parent = tmp;
  if (!TestFile('d', parent)) MakeDirs(parent);
  work_dir = tmp + "/gyXXXXXX";
  NormalizeSlashes(work_dir);
  if (!mkdtemp(work_dir.data())) {
    std::perror(work_dir.c_str());
    work_dir.clear();
    std::exit(1);
  }
  AddExitHook(ExitPhase::kCleanUp, RemoveWorkDir);
}

void Export(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    Fatal("%s: fatal: putenv(%s) failed.", progname.c_str(), name.c_str());
  }
}

}  // namespace

const std::string& WorkDir() {
  return work_dir;
}

void RunSetUp() {
  // Already done first thing by the entry; repeated for callers that set a
  // run up on their own.
  InstallExitCleanUp();
  InstallSignalHandlers();
  // Children get the caller's mask back; the run itself sets modes in full.
  RecordCallerUmask();
  MakeWorkDir();
  // Published for templates and scripts; the run itself never reads it back.
  SetVal("TEMPDIR", work_dir);
  std::string dot = CurrentDirectory();
  if (dot.empty()) Fatal("getcwd: %s", std::strerror(errno));
  SetVal("KPSE_DOT", dot);
  Export("KPSE_DOT", dot);
  std::string vartexfonts = SetValDefault("GY_VARTEXFONTS", Expand("$VARTEXFONTS"));
  if (vartexfonts.empty()) {
    std::fprintf(stderr, "%s:  VARTEXFONTS is not defined.  Defaulting to `%s'.\n",
                 progname.c_str(), Expand("$KPSE_DOT").c_str());
    SetVal("GY_VARTEXFONTS", "$KPSE_DOT");
  }
  pushd(work_dir);
  if (!OpenCapture(ConcatPaths(work_dir, kCaptureName))) {
    Fatal("%s: %s", kCaptureName, std::strerror(errno));
  }
  // Runs that were killed left their work directories; a few go with each
  // run, so that none stays for long and no run stalls on a backlog.
  RemoveDeadWorkDirectories(DirName(work_dir), BaseName(work_dir), kDeadWorkDirsPerRun);
  CheckInterrupt();
  ReadConfig();
  SetValDefault("GY_FEATURES", "appendonlydir:dosnames");
  SetValDefault("MODE", "ljfour");
  SetValDefault("BDPI", "600");
  SetValDefault("ps_to_pk", "gsftopk");
  umask(0);
  for (const char* name : {"GY_GLYFO_CNF", "GY_TEXMFMAIN", "GY_VARTEXFONTS"}) {
    Export(name, ValueOf(name));
  }
  CheckInterrupt();
}

}  // namespace glyfo
