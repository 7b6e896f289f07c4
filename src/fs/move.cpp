// Moving files: rename, else copy into a temporary beside the destination and rename.
#include "fs/move.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fs/filetest.h"
#include "process/progname.h"
#include "process/signals.h"
#include "process/umask.h"
#include "process/write_all.h"

namespace glyfo {

namespace {

constexpr size_t kCopyBlock = 16384;

// Closes both descriptors and removes the unfinished copy, keeping errno.
void Abandon(int in, int out, const std::string& partial) {
  int saved = errno;
  close(in);
  close(out);
  unlink(partial.c_str());
  errno = saved;
}

// Copies the bytes of `in` to `out`. False with errno set on a read or write
// error; a read error is never taken for the end of the file.
bool CopyBytes(int in, int out, const std::string& dst, const std::string& partial) {
  char buffer[kCopyBlock];
  for (;;) {
    if (PendingSignal()) {
      // The partial copy is ours to remove before the run ends.
      Abandon(in, out, partial);
      CheckInterrupt();
    }
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      int saved = errno;
      std::fprintf(stderr, "%s: disk full\n", dst.c_str());
      errno = saved;
      return false;
    }
  }
}

}  // namespace

bool CopyFile(const std::string& src, const std::string& dst) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The copy goes to a new file beside the destination and replaces it only
  // when complete, so an existing destination survives a failed copy. It is
  // made for the caller, with the mode a new file of the caller's gets.
  std::string partial = dst + ".XXXXXX";
  int out = MakeTempFile(partial, 0666 & ~CallerUmask());
  if (out < 0) {
    int saved = errno;
    close(in);
    errno = saved;
    return false;
  }
  if (!CopyBytes(in, out, dst, partial) || fsync(out) != 0) {
    Abandon(in, out, partial);
    return false;
  }
  close(in);
  if (close(out) != 0 || rename(partial.c_str(), dst.c_str()) != 0) {
    int saved = errno;
    unlink(partial.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool MoveFile(const std::string& src, const std::string& dst) {
  if (rename(src.c_str(), dst.c_str()) == 0) return true;
  if (CopyFile(src, dst)) {
    unlink(src.c_str());
    return true;
  }
  int saved = errno;
  std::fprintf(stderr, "%s: can't move %s to %s: %s\n", progname.c_str(), src.c_str(),
               dst.c_str(), std::strerror(saved));
  return false;
}

}  // namespace glyfo
