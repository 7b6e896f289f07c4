// glyfolsr: rebuilds ls-R databases, of the trees named or of every tree.
#include "base/kpse.h"
#include "commands/commands.h"
#include "lsr/database.h"

namespace glyfo {

int GlyfoLsr(const Operands& argv) {
  std::vector<std::string> lists(argv.begin() + 1, argv.end());
  if (lists.empty()) lists.push_back(kpse::FormatPath(kpse::Format::kLsR));
  return RebuildTrees(lists) ? 0 : 1;
}

}  // namespace glyfo
