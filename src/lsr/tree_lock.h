// The advisory lock that serialises rebuilds and updates of one tree.
#pragma once

#include <string>

#include "fs/fd.h"

namespace glyfo {

// Holds the lock of the tree whose top directory is `dir` for its lifetime.
// The lock lives on the directory itself, so it adds no file that a listing
// would show. When the directory can't be opened the work goes on unlocked.
class TreeLock {
 public:
  explicit TreeLock(const std::string& dir);
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;

 private:
  Fd fd_;  // closing the last descriptor drops the lock
};

}  // namespace glyfo
