// Placeholder until the naming subsystem lands.
#include <cstdio>

#include "driver/program.h"
#include "driver/terminate.h"
#include "naming/naming.h"

namespace glyfo {

void CheckFontName(const std::string&, const std::string&) {}
void NameFont(const std::string&) {}
void GlyfoNam(std::vector<std::string>&) {
  std::fprintf(stderr, "%s: not built yet.\n", progname.c_str());
  Terminate(1);
}

}  // namespace glyfo
