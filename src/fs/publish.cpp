// Publishing a finished file under its final name: one rename between
// descriptors, else an unnamed file linked in, else a checked temporary.
#include "fs/publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/paths.h"
#include "fs/fd.h"
#include "process/progname.h"
#include "process/signals.h"
#include "process/tempfiles.h"

namespace glyfo {

namespace {

constexpr size_t kCopyBlock = 1 << 16;

void Report(const std::string& label, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), label.c_str(),
               std::strerror(error));
}

// Said when neither a no-replace rename nor a hard link is possible (some
// FUSE and network file systems): any other way would let a name that
// another user controls be taken for ours.
void ReportNoSafeInstall(const std::string& label) {
  std::fprintf(stderr, "%s: %s: this file system offers no safe install.\n",
               progname.c_str(), label.c_str());
}

// Copies everything from `in` (from its start) to `out`; false with errno set
// on a read or write error. A short write counts as a full disk.
bool CopyAll(int in, int out) {
  char buffer[kCopyBlock];
  off_t offset = 0;
  for (;;) {
    if (PendingSignal()) {
      errno = EINTR;
      return false;
    }
    ssize_t n = pread(in, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    offset += n;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return false;
      }
      done += w;
    }
  }
}

std::string RandomName() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".gy";
  for (int i = 0; i < 10; ++i) name += kChars[generator() % (sizeof kChars - 1)];
  return name;
}

// Creates a new exclusive file in `dir_fd` under a fresh random name.
Fd MakeNamedTemp(int dir_fd, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = RandomName();
    Fd fd(openat(dir_fd, name->c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return Fd();
}

// Gives the unnamed file `fd` the name `name` in `dir_fd`; fails with
// EEXIST when the name is taken.
int LinkUnnamed(int fd, int dir_fd, const std::string& name) {
  if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  // Without the capability AT_EMPTY_PATH asks for, the link goes through
  // the descriptor's entry in /proc.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Whether an error of the no-replace rename or of a hard link means that the
// file system does not offer it (rather than a real failure).
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// Gives the named temporary `temp` in `dir_fd` the name `name`, never
// replacing unless `replace`. Returns 0, or the errno of the failure.
int NameTemporary(int dir_fd, const std::string& temp, const std::string& name,
                  bool replace) {
  if (replace)
    return renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0 ? 0 : errno;
  if (renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (!Unsupported(errno)) return errno;
  if (linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) != 0) return errno;
  unlinkat(dir_fd, temp.c_str(), 0);
  return 0;
}

// Copies the work file into the destination on another file system.
Published CopyIn(int src, int dest_fd, const std::string& label, const std::string& name,
                 mode_t mode, bool replace) {
  std::string target = ConcatPaths(label, name);
  std::string temp;
  Fd out(openat(dest_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 07777));
  if (!out.valid()) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      Report(target, errno);
      return Published::kFailed;
    }
    out = MakeNamedTemp(dest_fd, &temp);
    if (!out.valid()) {
      Report(target, errno);
      return Published::kFailed;
    }
    TrackTempFile(ConcatPaths(label, temp));
  }
  // Removes the named temporary (if any) and says why we failed.
  auto fail = [&](int error) {
    if (!temp.empty()) {
      unlinkat(dest_fd, temp.c_str(), 0);
      UntrackTempFile(ConcatPaths(label, temp));
    }
    if (error != 0) Report(target, error);
    return Published::kFailed;
  };
  if (!CopyAll(src, out.get()) || fsync(out.get()) != 0 ||
      fchmod(out.get(), mode & 07777) != 0) {
    int error = errno;
    CheckInterrupt();
    return fail(error);
  }
  if (temp.empty()) {
    if (!replace) {
      if (LinkUnnamed(out.get(), dest_fd, name) == 0) return Published::kDone;
      if (errno == EEXIST) return Published::kNameTaken;
      if (Unsupported(errno)) {
        ReportNoSafeInstall(target);
        return Published::kFailed;
      }
      return fail(errno);
    }
    // Replacing needs a name to rename from: a fresh one, never an old file.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      temp = RandomName();
      error = LinkUnnamed(out.get(), dest_fd, temp) == 0 ? 0 : errno;
    }
    if (error != 0) {
      temp.clear();
      return fail(error);
    }
    TrackTempFile(ConcatPaths(label, temp));
  }
  int error = NameTemporary(dest_fd, temp, name, replace);
  if (error == EEXIST && !replace) {
    fail(0);
    return Published::kNameTaken;
  }
  if (error != 0) {
    if (Unsupported(error)) {
      fail(0);
      ReportNoSafeInstall(target);
      return Published::kFailed;
    }
    return fail(error);
  }
  UntrackTempFile(ConcatPaths(label, temp));
  // The temporary had a name another user could have swapped: success only
  // for the file we wrote.
  if (!NameIsFile(dest_fd, name, out.get())) {
    std::fprintf(stderr, "%s: %s: not the file written; nothing installed.\n",
                 progname.c_str(), target.c_str());
    return Published::kFailed;
  }
  return Published::kDone;
}

}  // namespace

bool NameIsFile(int dir_fd, const std::string& name, int fd) {
  struct stat named, open_file;
  return fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open_file) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

Published PublishFile(const std::string& work_file, int dest_fd,
                      const std::string& dest_label, const std::string& name, mode_t mode,
                      bool replace) {
  Fd src(open(work_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!src.valid() || fchmod(src.get(), mode & 07777) != 0) {
    Report(work_file, errno);
    return Published::kFailed;
  }
  // The work directory is private, so its names are ours to rename by path.
  unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, work_file.c_str(), dest_fd, name.c_str(), flags) == 0)
    return Published::kDone;
  if (errno == EEXIST && !replace) return Published::kNameTaken;
  int error = errno;
  if (error != EXDEV && !replace && Unsupported(error)) {
    // The same file system without the no-replace rename: a hard link is
    // just as atomic and fails when the name is taken.
    if (linkat(AT_FDCWD, work_file.c_str(), dest_fd, name.c_str(), 0) == 0) {
      unlink(work_file.c_str());
      return Published::kDone;
    }
    if (errno == EEXIST) return Published::kNameTaken;
    error = errno;
    if (error != EXDEV && Unsupported(error)) {
      ReportNoSafeInstall(ConcatPaths(dest_label, name));
      return Published::kFailed;
    }
  }
  if (error != EXDEV) {
    Report(ConcatPaths(dest_label, name), error);
    return Published::kFailed;
  }
  Published result = CopyIn(src.get(), dest_fd, dest_label, name, mode, replace);
  if (result == Published::kDone) unlink(work_file.c_str());
  return result;
}

}  // namespace glyfo
