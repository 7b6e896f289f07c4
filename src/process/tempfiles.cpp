// Our temporary files outside the work directory, removed when the run ends.
#include "process/tempfiles.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace glyfo {

namespace {

// The registered paths. Added and removed by the commands that make
// temporaries in destination directories, emptied by Terminate.
std::vector<std::string>& TempFiles() {
  static auto* files = new std::vector<std::string>;
  return *files;
}

}  // namespace

void TrackTempFile(const std::string& path) {
  TempFiles().push_back(path);
}

void UntrackTempFile(const std::string& path) {
  auto& files = TempFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

void RemoveTrackedTempFiles() {
  for (const std::string& file : TempFiles()) unlink(file.c_str());
  TempFiles().clear();
}

}  // namespace glyfo
