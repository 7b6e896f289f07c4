// The run set-up: signals, work directory, capture file, configuration and defaults.
#include "driver/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/config.h"
#include "driver/program.h"
#include "driver/terminate.h"
#include "fileutil/filetest.h"
#include "stackenv/stackenv.h"
#include "variables/expand.h"
#include "variables/paths.h"
#include "variables/variables.h"

namespace glyfo {

std::string work_dir;
std::FILE* capture_file = nullptr;
// A second descriptor of the capture file, from which the hand-off reads the
// result; set by RunSetUp, read and closed by Terminate. Reading through it,
// never by name, means no setting can make the hand-off copy another file.
int capture_fd = -1;

namespace {

const char kCaptureName[] = "astdout";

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
}

void Export(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    std::fprintf(stderr, "%s: fatal: putenv(%s) failed.\n", progname.c_str(),
                 name.c_str());
    Terminate(1);
  }
}

std::string CurrentDir() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    std::perror("getcwd");
    Terminate(1);
  }
  std::string dir = cwd;
  std::free(cwd);
  return dir;
}

}  // namespace

void RunSetUp() {
  InstallSignalHandlers();
  MakeWorkDir();
  SetVal("TEMPDIR", work_dir);
  SetVal("STDOUT", ConcatPaths(work_dir, kCaptureName));
  std::string dot = CurrentDir();
  SetVal("KPSE_DOT", dot);
  Export("KPSE_DOT", dot);
  std::string vartexfonts = SetValDefault("GY_VARTEXFONTS", Expand("$VARTEXFONTS"));
  if (vartexfonts.empty()) {
    std::fprintf(stderr, "%s:  VARTEXFONTS is not defined.  Defaulting to `%s'.\n",
                 progname.c_str(), Expand("$KPSE_DOT").c_str());
    SetVal("GY_VARTEXFONTS", "$KPSE_DOT");
  }
  SetVal("ls_R_magic",
         "% ls-R -- filename database for kpathsea; do not change this line.");
  SetVal("old_ls_R_magic",
         "% ls-R -- maintained by Fabrikonls-R; do not change this line.");
  pushd(work_dir);
  // Close-on-exec: child commands must not inherit the capture file.
  capture_file = std::fopen(ValueOf("STDOUT").c_str(), "w+e");
  if (capture_file) capture_fd = fcntl(fileno(capture_file), F_DUPFD_CLOEXEC, 3);
  if (!capture_file || capture_fd < 0) {
    std::perror(kCaptureName);
    Terminate(1);
  }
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

int HasFeature(const std::string& word) {
  const std::string features = ValueOf("GY_FEATURES");
  size_t start = 0;
  while (true) {
    size_t colon = features.find(':', start);
    if (features.compare(start,
                         colon == std::string::npos ? std::string::npos : colon - start,
                         word) == 0) {
      return 1;
    }
    if (colon == std::string::npos) return 0;
    start = colon + 1;
  }
}

void WriteResult(const std::string& line) {
  // A result cut short by a full disk must never be handed over as a success.
  if (std::fprintf(capture_file, "%s\n", line.c_str()) < 0 ||
      std::fflush(capture_file) != 0) {
    std::perror(kCaptureName);
    Terminate(1);
  }
}

}  // namespace glyfo
