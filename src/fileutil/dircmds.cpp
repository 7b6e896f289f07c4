// The directory commands glyfodir (create with parents) and glyformd (remove trees).
#include "fileutil/dircmds.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "driver/program.h"
#include "driver/setup.h"
#include "fileutil/filetest.h"
#include "fileutil/walk.h"
#include "stackenv/stackenv.h"
#include "variables/kpse.h"
#include "variables/paths.h"

namespace glyfo {

namespace {

// The argument as the user meant it: relative paths name places below the
// directory the command was started in, not below the run's work directory.
std::string FromStartDirectory(const std::string& arg) {
  if (kpse::IsAbsolute(arg)) return arg;
  return ConcatPaths(peek(0), arg);
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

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

void GlyfoDir(std::vector<std::string>& argv) {
  append_mask = HasFeature("appendonlydir") ? 01000 : 0;
  bool failed = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string path = FromStartDirectory(argv[i]);
    int error = MakeDirs(path);
    if (error != 0) {
      // Every failed argument is named, not only the last one.
      std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), path.c_str(),
                   std::strerror(error));
      failed = true;
    }
  }
  run_status = failed ? 1 : 0;
}

void GlyfoRmd(std::vector<std::string>& argv) {
  bool remains = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].empty()) {
      std::fprintf(stderr, "%s: refusing to remove an empty path.\n", progname.c_str());
      remains = true;
      continue;
    }
    std::string path = FromStartDirectory(argv[i]);
    // Trailing separators go first: "link/" would make the status query
    // follow a link, and the removal must take the link itself.
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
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
  run_status = remains ? 1 : 0;
}

}  // namespace glyfo
