// Placeholder until the generators land.
#include <cstdio>

#include "driver/program.h"
#include "driver/terminate.h"
#include "fontgen/fontgen.h"

namespace glyfo {

// Prints "not built yet." after the program name on standard error, then calls Terminate with
// status 1.
static void NotBuilt() {
  std::fprintf(stderr, "%s: not built yet.\n", progname.c_str());
  Terminate(1);
}
// Each of these three entry points ignores its argument list and goes straight to NotBuilt.
void GlyfoMf(std::vector<std::string>&) { NotBuilt(); }
void GlyfoTfm(std::vector<std::string>&) { NotBuilt(); }
void GlyfoPk(std::vector<std::string>&) { NotBuilt(); }

}  // namespace glyfo
