// The run's result: lines captured during the run, handed over only on success.
#include "process/result.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process/progname.h"
#include "process/write_all.h"

namespace glyfo {

namespace {

// The capture file's descriptor, -1 before the set-up. Opened by the set-up,
// written by WriteResult, read back and closed by Terminate.
int capture_fd = -1;
// Descriptor that receives the result instead of standard output; -1 for
// standard output. Set by glyfopk's ">&n" argument, read by the hand-off.
int result_fd = -1;
// Set when a result line could not be written whole; the capture is then
// never handed over, whatever status the run ends with.
bool capture_broken = false;

}  // namespace

namespace {

// Locks the capture file for the rest of the run. An open-file-description
// lock goes with the last descriptor of it, that is with this process,
// however it ends. A file system without locks only costs the clean-up of
// the work directory should the run be killed.
void LockCapture(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
}

// Makes the capture file at `path` appear under its name already locked,
// so that no other run ever finds it unlocked while this run lives: it is
// made unnamed, locked, then linked in. -1 when the file system can't.
int OpenLockedUnnamed(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  LockCapture(fd);
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool OpenCapture(const std::string& path) {
  capture_fd = OpenLockedUnnamed(path);
  if (capture_fd >= 0) return true;
  capture_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (capture_fd < 0) return false;
  LockCapture(capture_fd);
  return true;
}

bool WriteResult(const std::string& line) {
  std::string text = line + "\n";
  if (WriteAll(capture_fd, text.data(), text.size())) return true;
  std::perror(kCaptureName);
  capture_broken = true;
  return false;
}

void SetResultFd(int n) {
  result_fd = n;
}

bool HandOffResult() {
  int out = result_fd >= 0 ? result_fd : STDOUT_FILENO;
  if (fcntl(out, F_GETFD) < 0) {
    // The caller named a descriptor it did not give us.
    std::perror("push_fd : dup2");
    return false;
  }
  if (capture_broken) return false;
  if (capture_fd < 0) return true;
  std::string captured;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(capture_fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    captured.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  // Each line goes out without its line end: the caller reads one path.
  std::string delivered;
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    size_t next = end == std::string::npos ? captured.size() : end + 1;
    size_t length = (end == std::string::npos ? captured.size() : end) - start;
    while (length > 0 && (captured[start + length - 1] == '\r')) --length;
    delivered.append(captured, start, length);
    start = next;
  }
  bool written = WriteAll(out, delivered.data(), delivered.size());
  if (!written) {
    // The caller must not take a cut path for an answer; the run fails.
    std::string label =
        out == STDOUT_FILENO ? "standard output" : "descriptor " + std::to_string(out);
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), label.c_str(),
                 std::strerror(errno));
  }
  result_fd = -1;
  return written;
}

void CloseCapture() {
  if (capture_fd >= 0) close(capture_fd);
  capture_fd = -1;
}

}  // namespace glyfo
