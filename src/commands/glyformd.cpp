// glyformd: removes directory trees, never following a link.
#include <sys/stat.h>

#include <cstdio>

#include "base/paths.h"
#include "commands/commands.h"
#include "fs/dirstack.h"
#include "fs/walk.h"
#include "process/progname.h"

namespace glyfo {

namespace {

// Why glyformd must not remove `path` (already joined to the start
// directory and trimmed of trailing separators), or null when it may.
// Like rm, it never removes the root directory in any spelling, nor an
// operand ending in "." or "..", which would empty or remove a directory
// above the one named.
const char* RefusalReason(const std::string& path) {
  bool only_root = IsSeparator(path.front());
  std::string last;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      last = component;
      if (component != "." && component != "..") only_root = false;
    }
    start = end + 1;
  }
  if (only_root) return "refusing to remove the root directory";
  if (last == "." || last == "..") return "refusing to remove `.' or `..'";
  return nullptr;
}

}  // namespace

int GlyfoRmd(const Operands& argv) {
  bool remains = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].empty()) {
      std::fprintf(stderr, "%s: refusing to remove an empty path.\n", progname.c_str());
      remains = true;
      continue;
    }
    // Trailing separators go first: "link/" would make the status query
    // follow a link, and the removal must take the link itself.
    std::string path = TrimSeparators(FromStartDirectory(argv[i]));
    if (const char* reason = RefusalReason(path)) {
      std::fprintf(stderr, "%s: %s: skipping `%s'.\n", progname.c_str(), reason,
                   argv[i].c_str());
      remains = true;
      continue;
    }
    TrimAndRemoveTree(path);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) remains = true;
  }
  return remains ? 1 : 0;
}

}  // namespace glyfo
