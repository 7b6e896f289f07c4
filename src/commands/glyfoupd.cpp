// glyfoupd: adds one entry to the ls-R of the tree that holds it.
#include <filesystem>

#include "base/kpse.h"
#include "base/paths.h"
#include "commands/commands.h"
#include "fs/dirstack.h"
#include "lsr/database.h"

namespace glyfo {

int GlyfoUpd(const Operands& argv) {
  std::string dir = argv[1];
  // A relative directory means one below where the command was started, not
  // below the run's work directory. "../texmf/fonts" from the start
  // directory must still match the tree's spelling in the search path, so
  // its dot components are resolved too.
  if (!dir.empty() && !kpse::IsAbsolute(dir)) {
    dir = std::filesystem::path(ConcatPaths(StartDirectory(), dir)).lexically_normal();
  }
  return UpdateDatabase(dir, argv[2]) ? 0 : 1;
}

}  // namespace glyfo
