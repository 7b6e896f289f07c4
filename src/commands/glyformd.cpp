// glyformd: removes directory trees, never following a link.
#include <sys/stat.h>

#include "commands/commands.h"
#include "fs/dirstack.h"
#include "fs/walk.h"

namespace glyfo {

int GlyfoRmd(const Operands& argv) {
  bool remains = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string path = FromStartDirectory(argv[i]);
    // Trailing separators go first: "link/" would make the status query
    // follow a link, and the removal must take the link itself.
    TrimAndRemoveTree(path);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) remains = true;
  }
  return remains ? 1 : 0;
}

}  // namespace glyfo
