// glyfomf: writes the Metafont driver source of a family font.
#include "child/command.h"
#include "commands/commands.h"
#include "fontgen/fontgen.h"

namespace glyfo {

int GlyfoMf(const Operands& argv) {
  QuietStdio();
  return MakeMfSource(argv[1]) ? 0 : 1;
}

}  // namespace glyfo
