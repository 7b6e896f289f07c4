// The advisory lock that serialises rebuilds and updates of one tree.
#include "lsr/tree_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "process/signals.h"

namespace glyfo {

TreeLock::TreeLock(const std::string& dir)
    : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.valid()) return;
  while (flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) break;
    CheckInterrupt();
  }
}

}  // namespace glyfo
