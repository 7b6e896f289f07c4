// glyfotfm: makes a TFM file.
#include "child/command.h"
#include "commands/commands.h"
#include "fontgen/fontgen.h"
#include "settings/variables.h"

namespace glyfo {

int GlyfoTfm(const Operands& argv) {
  std::string dest = ValueOf("DEST");
  QuietStdio();
  return MakeTfm(argv[1], dest) ? 0 : 1;
}

}  // namespace glyfo
