// Placeholder until the database commands land.
#include "lsr/database.h"

#include <cstdio>

#include "driver/program.h"
#include "driver/terminate.h"

namespace glyfo {

void RebuildDatabases(std::vector<std::string>&) {
  std::fprintf(stderr, "%s: not built yet.\n", progname.c_str());
  Terminate(1);
}
void UpdateDatabase(std::string, std::string) {}
void GlyfoUpd(std::vector<std::string>& argv) { RebuildDatabases(argv); }

}  // namespace glyfo
