// Locking a tree's ls-R for writing: no links, regular files only, a bounded
// wait, and no lock error passed over.
#include "lsr/dblock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fs/publish.h"
#include "process/progname.h"
#include "process/signals.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

constexpr long kDefaultWaitSeconds = 60;

// Reports why the database can't be locked; the run must then fail.
Fd FailLock(const std::string& db, const char* text, bool* failed) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), db.c_str(), text);
  *failed = true;
  return Fd();
}

// The longest wait for the lock in seconds: GY_LOCK_WAIT when it is a
// non-negative decimal number, else the default; a value that is set but
// no such number is reported once a run.
long WaitSeconds() {
  std::optional<std::string> value = GetVal("GY_LOCK_WAIT");
  if (!value || value->empty()) return kDefaultWaitSeconds;
  bool valid = value->size() <= 9;
  for (char c : *value) valid = valid && c >= '0' && c <= '9';
  if (valid) return std::atol(value->c_str());
  // Set by the first report, so that a run that locks several trees
  // warns once.
  static bool reported = false;
  if (!reported) {
    std::fprintf(stderr,
                 "%s: warning: invalid GY_LOCK_WAIT `%s'; waiting at most %ld seconds.\n",
                 progname.c_str(), value->c_str(), kDefaultWaitSeconds);
    reported = true;
  }
  return kDefaultWaitSeconds;
}

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Opens the ls-R without following a link and without blocking on a FIFO;
// it must be a regular file. Sets *failed after a message when what is
// there must not be touched.
Fd OpenDatabase(int dir_fd, const std::string& db, bool* failed) {
  const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Fd fd(openat(dir_fd, "ls-R", flags));
  if (!fd.valid()) {
    if (errno == ELOOP) return FailLock(db, "is a symbolic link; not touched", failed);
    if (errno == ENXIO || errno == EISDIR)
      return FailLock(db, "is not a regular file; not touched", failed);
    return fd;
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return FailLock(db, std::strerror(errno), failed);
  if (!S_ISREG(status.st_mode))
    return FailLock(db, "is not a regular file; not touched", failed);
  return fd;
}

// Takes the exclusive lock on `fd`, waiting until `deadline` at most. It is
// a write lock of the whole file on the open file description: only a
// descriptor opened for writing may hold one (unlike flock, which anybody
// who can read the file may take), and NFS serves it natively. False after
// a message when the lock is refused or the wait runs out.
bool TakeLock(int fd, const std::string& db, const std::string& tree, double deadline,
              long wait) {
  useconds_t pause = 1000;
  for (;;) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) {
      CheckInterrupt();
      continue;
    }
    if (errno != EAGAIN && errno != EACCES) {
      // ENOLCK, EINVAL, EBADF (NFS's emulation)...: working unlocked could
      // lose an entry to a rebuild, so the run stops here.
      std::fprintf(stderr, "%s: %s: can't lock: %s\n", progname.c_str(), db.c_str(),
                   std::strerror(errno));
      return false;
    }
    CheckInterrupt();
    if (Now() >= deadline) {
      std::fprintf(stderr,
                   "%s: %s: another process held the lock of this tree for more than "
                   "%ld seconds; giving up.\n",
                   progname.c_str(), tree.c_str(), wait);
      return false;
    }
    usleep(pause);
    if (pause < 20000) pause *= 2;
  }
}

}  // namespace

Fd LockDatabase(int dir_fd, const std::string& db, const std::string& tree,
                bool* failed) {
  *failed = false;
  long wait = WaitSeconds();
  double deadline = Now() + static_cast<double>(wait);
  for (;;) {
    Fd fd = OpenDatabase(dir_fd, db, failed);
    if (!fd.valid()) return fd;
    if (!TakeLock(fd.get(), db, tree, deadline, wait)) {
      *failed = true;
      return Fd();
    }
    // A rebuild may have put a new file in place while we waited; its lock
    // is the one that counts.
    if (NameIsFile(dir_fd, "ls-R", fd.get())) return fd;
  }
}

}  // namespace glyfo
