// A temporary file of ours in a shared directory, removed unless committed.
#include "fs/temp_file.h"

#include <unistd.h>

#include "base/paths.h"
#include "process/tempfiles.h"

namespace glyfo {

TempFileGuard::TempFileGuard(std::string path) : path_(AbsolutePath(path)) {
  TrackTempFile(path_);
}

TempFileGuard::~TempFileGuard() {
  if (committed_) return;
  unlink(path_.c_str());
  UntrackTempFile(path_);
}

void TempFileGuard::Commit() {
  committed_ = true;
  UntrackTempFile(path_);
}

}  // namespace glyfo
