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
    std::string path = FromStartDirectory(argv[i]);
    // Trailing separators go first: "link/" would make the status query
    // follow a link, and the removal must take the link itself.
    TrimAndRemoveTree(path);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) remains = true;
  }
  run_status = remains ? 1 : 0;
}

}  // namespace glyfo
