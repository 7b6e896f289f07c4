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

#include "base/paths.h"
#include "fs/fd.h"
#include "fs/leftovers.h"
#include "fs/sync.h"
#include "process/progname.h"
#include "process/signals.h"

namespace glyfo {

namespace {

constexpr size_t kCopyBlock = 1 << 16;

void Report(const std::string& label, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), label.c_str(),
               std::strerror(error));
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

bool NameExists(int dir_fd, const std::string& name) {
  struct stat status;
  return fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Takes `name` for the temporary `temp` in `dir_fd` as `how` says. Returns
// the outcome; kFailed comes without a message, with errno set.
Published NameTemporary(int dir_fd, NamedTemporary& temp, const std::string& name,
                        PublishMode how) {
  const char* from = temp.name().c_str();
  switch (how) {
    case PublishMode::kReplace:
      if (renameat(dir_fd, from, dir_fd, name.c_str()) != 0) return Published::kFailed;
      temp.Forget();
      return Published::kDone;
    case PublishMode::kCheckedRename:
      if (NameExists(dir_fd, name)) return Published::kNameTaken;
      if (renameat(dir_fd, from, dir_fd, name.c_str()) != 0) return Published::kFailed;
      temp.Forget();
      return Published::kDone;
    case PublishMode::kNeverReplace:
      break;
  }
  if (renameat2(dir_fd, from, dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
    temp.Forget();
    return Published::kDone;
  }
  if (errno == EEXIST) return Published::kNameTaken;
  if (!IsUnsupported(errno)) return Published::kFailed;
  if (linkat(dir_fd, from, dir_fd, name.c_str(), 0) == 0) return Published::kDone;
  if (errno == EEXIST) return Published::kNameTaken;
  return IsUnsupported(errno) ? Published::kNoSafeStep : Published::kFailed;
}

// Fills `out` with the bytes of `src`, syncs it and sets its mode. False
// after a message naming `target`.
bool Fill(int src, int out, mode_t mode, const std::string& target) {
  if (CopyAll(src, out) && SyncFd(out) && fchmod(out, mode & 07777) == 0) return true;
  int error = errno;
  CheckInterrupt();
  Report(target, error);
  return false;
}

// Copies the work file into the destination on another file system.
Published CopyIn(int src, int dest_fd, const std::string& label, const std::string& name,
                 mode_t mode, PublishMode how) {
  std::string target = ConcatPaths(label, name);
  NamedTemporary temp(dest_fd, label);
  // Unnamed first, so that nothing carries a name before it is whole.
  Fd out(openat(dest_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 07777));
  if (!out.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
      errno != ENOENT) {
    Report(target, errno);
    return Published::kFailed;
  }
  if (out.valid()) {
    if (!Fill(src, out.get(), mode, target)) return Published::kFailed;
    if (how == PublishMode::kNeverReplace) {
      if (LinkUnnamed(out.get(), dest_fd, name) == 0) return Published::kDone;
      if (errno == EEXIST) return Published::kNameTaken;
      if (IsUnsupported(errno)) return Published::kNoSafeStep;
      Report(target, errno);
      return Published::kFailed;
    }
    // Replacing, or a checked rename, needs a name to rename from: a fresh
    // one, never an old file's.
    std::string temp_name;
    int error = NameUnnamedFile(out.get(), dest_fd, &temp_name);
    if (error == 0) {
      temp.Adopt(temp_name);
    } else if (!IsUnsupported(error)) {
      Report(target, error);
      return Published::kFailed;
    } else {
      out.reset();  // no links here: the copy goes under a name of ours
    }
  }
  if (!out.valid()) {
    std::string temp_name;
    out = MakeOwnTemporary(dest_fd, mode, &temp_name);
    if (!out.valid()) {
      Report(target, errno);
      return Published::kFailed;
    }
    temp.Adopt(temp_name);
    if (!Fill(src, out.get(), mode, target)) return Published::kFailed;
  }
  Published result = NameTemporary(dest_fd, temp, name, how);
  if (result == Published::kFailed) Report(target, errno);
  if (result != Published::kDone) return result;
  temp.Remove();  // a hard link leaves the temporary's own name
  // The temporary had a name another user could have swapped: success only
  // for the file we wrote.
  if (!NameIsFile(dest_fd, name, out.get())) {
    std::fprintf(stderr, "%s: %s: not the file written; nothing installed.\n",
                 progname.c_str(), target.c_str());
    return Published::kFailed;
  }
  return Published::kDone;
}

// Moves the synced work file into the destination as `how` says.
Published MoveIn(const std::string& work_file, int src, int dest_fd,
                 const std::string& label, const std::string& name, mode_t mode,
                 PublishMode how) {
  // The work directory is private, so its names are ours to rename by path.
  const char* from = work_file.c_str();
  int error = 0;
  if (how == PublishMode::kCheckedRename && NameExists(dest_fd, name))
    return Published::kNameTaken;
  if (how != PublishMode::kNeverReplace) {
    if (renameat(AT_FDCWD, from, dest_fd, name.c_str()) == 0) return Published::kDone;
    error = errno;
  } else if (renameat2(AT_FDCWD, from, dest_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
    return Published::kDone;
  } else if (errno == EEXIST) {
    return Published::kNameTaken;
  } else {
    error = errno;
    if (error != EXDEV && IsUnsupported(error)) {
      // The same file system without the no-replace rename: a hard link is
      // just as atomic and fails when the name is taken.
      if (linkat(AT_FDCWD, from, dest_fd, name.c_str(), 0) == 0) {
        unlink(from);
        return Published::kDone;
      }
      if (errno == EEXIST) return Published::kNameTaken;
      error = errno;
      if (error != EXDEV && IsUnsupported(error)) return Published::kNoSafeStep;
    }
  }
  if (error != EXDEV) {
    Report(ConcatPaths(label, name), error);
    return Published::kFailed;
  }
  Published result = CopyIn(src, dest_fd, label, name, mode, how);
  if (result == Published::kDone) unlink(from);
  return result;
}

}  // namespace

bool IsUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

int LinkUnnamed(int fd, int dir_fd, const std::string& name) {
  if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  // Without the capability AT_EMPTY_PATH asks for, the link goes through
  // the descriptor's entry in /proc.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, proc.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool NameIsFile(int dir_fd, const std::string& name, int fd) {
  struct stat named, open_file;
  return fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open_file) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

Published PublishFile(const std::string& work_file, int dest_fd,
                      const std::string& dest_label, const std::string& name, mode_t mode,
                      PublishMode how, DirectorySyncs* syncs) {
  Fd src(open(work_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!src.valid() || fchmod(src.get(), mode & 07777) != 0) {
    Report(work_file, errno);
    return Published::kFailed;
  }
  // Metafont and gftopk don't sync what they write: a power cut soon after
  // the rename could leave the final name on an empty file.
  if (!SyncOrReport(src.get(), work_file)) return Published::kFailed;
  Published result = MoveIn(work_file, src.get(), dest_fd, dest_label, name, mode, how);
  if (result == Published::kDone && syncs != nullptr) syncs->Add(dest_fd, dest_label);
  return result;
}

}  // namespace glyfo
