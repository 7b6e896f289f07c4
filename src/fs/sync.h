// Making what we wrote survive a power cut: syncing a file's data, and the
// directories that hold new names, each one once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "fs/fd.h"

namespace glyfo {

// Syncs the file or directory open on `fd` to stable storage. A file system
// that can't sync this kind of file (EINVAL, ENOTSUP, ENOSYS) has nothing
// more to give and counts as synced. False with errno set otherwise.
bool SyncFd(int fd);
// SyncFd, with a message "%s: LABEL: error" on standard error on failure:
// a failed sync fails the step like a failed write.
bool SyncOrReport(int fd, const std::string& label);

// Directories that got new names and must be synced before success is
// reported. Each directory (by device and inode) is synced once, however
// many files went into it.
class DirectorySyncs {
 public:
  // Remembers the directory open on `dir_fd` (a duplicate is kept) under
  // `label` for messages.
  void Add(int dir_fd, const std::string& label);
  // Syncs every directory added since the last call; false after a message
  // at the first failure.
  bool SyncAll();

 private:
  struct Pending {
    Fd fd;
    std::string label;
    dev_t dev;
    ino_t ino;
    int error;  // why no duplicate could be kept, 0 when one was
  };
  std::vector<Pending> pending_;
};

}  // namespace glyfo
