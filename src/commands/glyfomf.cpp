// glyfomf: writes the Metafont driver source of a family font.
#include "child/command.h"
#include "commands/commands.h"
#include "fontgen/fontgen.h"

namespace glyfo {

int GlyfoMf(const Operands& argv) {
  QuietStdio();
  MakeMfSource(argv[1]);
  return 0;
}

}  // namespace glyfo
