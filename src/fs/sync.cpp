// Syncing files and directories, each directory once.
#include "fs/sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process/progname.h"

namespace glyfo {

bool SyncFd(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // fsync leaves errno set when it fails, and SyncOrReport reads that errno for its message.
    return errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
  }
  return true;
}

bool SyncOrReport(int fd, const std::string& label) {
  if (SyncFd(fd)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), label.c_str(),
               std::strerror(errno));
  return false;
}

void DirectorySyncs::Add(int dir_fd, const std::string& label) {
  struct stat status;
  if (fstat(dir_fd, &status) != 0) status = {};
  for (const Pending& known : pending_) {
    if (known.dev == status.st_dev && known.ino == status.st_ino) return;
  }
  // The duplicate is placed at descriptor 3 or above, away from the standard streams, so the
  // caller may close `dir_fd` before SyncAll. A failed duplicate is still recorded, and its error
  // is reported by SyncAll.
  Fd copy(fcntl(dir_fd, F_DUPFD_CLOEXEC, 3));
  int error = copy.valid() ? 0 : errno;
  pending_.push_back({std::move(copy), label, status.st_dev, status.st_ino, error});
}

bool DirectorySyncs::SyncAll() {
  std::vector<Pending> pending;
  // Swapping empties pending_ first. After a failure, the directories left in the list are dropped
  // unsynced, and the next call starts from an empty list.
  pending.swap(pending_);
  for (Pending& dir : pending) {
    if (!dir.fd.valid()) {
      std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), dir.label.c_str(),
                   std::strerror(dir.error));
      return false;
    }
    if (!SyncOrReport(dir.fd.get(), dir.label)) return false;
  }
  return true;
}

}  // namespace glyfo
