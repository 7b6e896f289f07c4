// Our temporary names, the marks of live runs, and the removal of what dead
// runs left behind.
#include "fs/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "base/paths.h"
#include "fs/publish.h"
#include "fs/removeat.h"
#include "process/result.h"
#include "process/tempfiles.h"

namespace glyfo {

namespace {

constexpr std::string_view kPrefix = ".glyfo-";
constexpr size_t kRandomChars = 10;
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// A work directory without its capture file is left alone this long after
// its last change: its run may be between making it and creating the file.
constexpr time_t kSetUpSeconds = 60;
// How many candidates one run looks at, so that a large backlog costs each
// run a bounded amount of work.
constexpr int kMaxInspected = 64;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "gy" and the six characters mkdtemp puts in.
bool IsWorkDirectoryName(const char* name) {
  if (std::strncmp(name, "gy", 2) != 0 || std::strlen(name) != 8) return false;
  for (const char* c = name + 2; *c; ++c) {
    bool alnum =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Whether the work directory `name` of `tmp_fd` belongs to a run that is gone.
bool IsDeadWorkDirectory(int tmp_fd, const char* name) {
  struct stat entry;
  if (fstatat(tmp_fd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(entry.st_mode) || entry.st_uid != geteuid())
    return false;
  Fd dir(openat(tmp_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return false;
  Fd capture(openat(dir.get(), kCaptureName,
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (capture.valid()) {
    struct stat file;
    return fstat(capture.get(), &file) == 0 && S_ISREG(file.st_mode) &&
           !HeldByLiveRun(capture.get());
  }
  if (errno != ENOENT) return false;
  // No capture file: a run that died in its set-up, before it made one, or
  // in the removal of its work directory, after it went.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - entry.st_mtime > kSetUpSeconds;
}

}  // namespace

bool IsOwnTemporaryName(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandomChars || !name.starts_with(kPrefix))
    return false;
  for (char c : name.substr(kPrefix.size())) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

std::string NewTemporaryName() {
  static std::mt19937_64 generator{std::random_device{}()};
  std::string name(kPrefix);
  for (size_t i = 0; i < kRandomChars; ++i)
    name += kNameChars[generator() % (sizeof kNameChars - 1)];
  return name;
}

void MarkLive(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &lock);
}

bool HeldByLiveRun(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    lock.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &lock);
    return false;
  }
  // Held by someone, or locks refused here: either way not ours to judge dead.
  return true;
}

Fd MakeOwnTemporary(int dir_fd, mode_t mode, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = NewTemporaryName();
    Fd fd(openat(dir_fd, name->c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
    if (fd.valid()) {
      MarkLive(fd.get());
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return Fd();
}

int NameUnnamedFile(int fd, int dir_fd, std::string* name) {
  MarkLive(fd);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    *name = NewTemporaryName();
    error = LinkUnnamed(fd, dir_fd, *name) == 0 ? 0 : errno;
  }
  return error;
}

void NamedTemporary::Adopt(const std::string& name) {
  name_ = name;
  tracked_ = AbsolutePath(label_ + "/" + name_);
  TrackTempFile(tracked_);
}

void NamedTemporary::Forget() {
  if (!name_.empty()) UntrackTempFile(tracked_);
  name_.clear();
}

void NamedTemporary::Remove() {
  if (name_.empty()) return;
  unlinkat(dir_fd_, name_.c_str(), 0);
  Forget();
}

bool RemoveIfAbandoned(int dir_fd, const char* name) {
  if (!IsOwnTemporaryName(name)) return false;
  Fd fd(openat(dir_fd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      HeldByLiveRun(fd.get()))
    return false;
  // The name must still be the file we judged: never another one put there.
  return NameIsFile(dir_fd, name, fd.get()) && unlinkat(dir_fd, name, 0) == 0;
}

int RemoveAbandonedTemporaries(int dir_fd) {
  int fd = dup(dir_fd);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (IsOwnTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : names)
    removed += RemoveIfAbandoned(dir_fd, name.c_str());
  return removed;
}

int RemoveDeadWorkDirectories(const std::string& tmpdir, const std::string& own,
                              int limit) {
  Fd tmp(open(tmpdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!tmp.valid()) return 0;
  int fd = dup(tmp.get());
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return 0;
  }
  std::vector<std::string> dead;
  int inspected = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!IsWorkDirectoryName(entry->d_name) || own == entry->d_name) continue;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    if (++inspected > kMaxInspected || static_cast<int>(dead.size()) >= limit) break;
    if (IsDeadWorkDirectory(tmp.get(), entry->d_name)) dead.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : dead) {
    std::string label = tmpdir + "/" + name;
    RemoveEntryAt(tmp.get(), name, label);
  }
  return static_cast<int>(dead.size());
}

}  // namespace glyfo
