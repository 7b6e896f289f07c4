// The glyfonam command: prints the PK, TFM and source paths of a font.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/kpse.h"
#include "base/paths.h"
#include "commands/commands.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// The path with its separators normalised, published again under `variable`.
std::string Normalized(std::string path, const char* variable) {
  NormalizeSlashes(path);
  return SetVal(variable, path);
}

}  // namespace

int GlyfoNam(const Operands& argv) {
  // argv: the command name, NAME, then [DPI MODE] and/or [DESTDIR].
  const std::string& name = argv[1];
  if (!CheckFontName(name, name)) return 1;
  size_t words = argv.size() - 1;
  if (words <= 2) SetVal("DPI", ValueOf("BDPI"));
  if (words >= 3) {
    SetVal("DPI", argv[2]);
    SetVal("MODE", argv[3]);
  }
  if (words == 2) SetVal("DEST", argv[2]);
  if (words == 4) SetVal("DEST", argv[4]);

  FontNames names = NameFont(name);

  char separator = kpse::PathSeparator();
  std::string line = Normalized(names.pk_path, "GY_PKNAME") + separator +
                     Normalized(names.tfm_path, "GY_TFMNAME") + separator +
                     Normalized(names.mf_path, "GY_MFNAME") + "\n";
  // The line is the whole result: a caller must not take a cut-off line for
  // an answer, so a failed write fails the run.
  if (std::fputs(line.c_str(), stdout) == EOF || std::fflush(stdout) == EOF) {
    std::fprintf(stderr, "%s: standard output: %s\n", progname.c_str(),
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace glyfo
