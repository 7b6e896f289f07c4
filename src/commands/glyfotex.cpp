// glyfotex: the command TeX programs start for a missing TeX source; it makes nothing.
#include "commands/commands.h"

namespace glyfo {

int GlyfoTex(const Operands&) {
  return 0;
}

}  // namespace glyfo
