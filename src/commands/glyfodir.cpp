// glyfodir: creates directories with their missing parents.
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "fs/dirstack.h"
#include "fs/filetest.h"
#include "process/progname.h"
#include "settings/features.h"

namespace glyfo {

int GlyfoDir(const Operands& argv) {
  mode_t extra_bits = HasFeature("appendonlydir") ? 01000 : 0;
  bool failed = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string path = FromStartDirectory(argv[i]);
    int error = MakeDirs(path, extra_bits);
    if (error != 0) {
      // Every failed argument is named, not only the last one.
      std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), path.c_str(),
                   std::strerror(error));
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace glyfo
