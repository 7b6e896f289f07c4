// glyfotex: the command TeX programs start for a missing TeX source; it makes nothing.
#include "fontgen/fontgen.h"

namespace glyfo {

void GlyfoTex(std::vector<std::string>&) {}

}  // namespace glyfo
