// Placeholder until the directory commands land.
#include "fileutil/dircmds.h"

#include <cstdio>

#include "driver/program.h"
#include "driver/terminate.h"

namespace glyfo {

void GlyfoDir(std::vector<std::string>&) {
  std::fprintf(stderr, "%s: not built yet.\n", progname.c_str());
  Terminate(1);
}
void GlyfoRmd(std::vector<std::string>& argv) { GlyfoDir(argv); }

}  // namespace glyfo
