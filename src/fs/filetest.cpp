// File tests, directory creation with inherited permissions, and exclusive temporaries.
#include "fs/filetest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/kpse.h"
#include "base/paths.h"
#include "fs/fd.h"
#include "fs/leftovers.h"
#include "fs/sync.h"

namespace glyfo {

int TestFile(char op, const std::string& path) {
  if (op == 'z') return path.empty();
  if (op == 'n') return !path.empty();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  switch (op) {
    case 'd':
      return S_ISDIR(st.st_mode);
    case 'f':
      return S_ISREG(st.st_mode);
    case 'r':
      return 1;
    case 's':
      return st.st_size > 0;
    case 'w':
      return (st.st_mode & S_IWUSR) ? TestWritable(path) : 0;
    default:
      return 0;
  }
}

int TestFile(char op, const std::optional<std::string>& path) {
  return TestFile(op, path.value_or(""));
}

int MakeTempFile(std::string& path_template, mode_t mode) {
  int fd = mkstemp(path_template.data());
  if (fd >= 0 && fchmod(fd, mode) != 0) {
    int saved = errno;
    close(fd);
    unlink(path_template.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

int TestWritable(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return access(path.c_str(), W_OK) == 0;
  }
  // Only creating a file tells for sure whether a directory takes new files
  // (read-only mounts, ACLs, full inode tables). The probe has no name where
  // the file system allows that, so a run killed here leaves nothing; else
  // it has one of ours, which a later run may remove.
  Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd probe;
  if (dir.valid())
    probe.reset(openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (dir.valid() && !probe.valid() &&
      (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name;
    probe = MakeOwnTemporary(dir.get(), 0600, &name);
    if (probe.valid()) unlinkat(dir.get(), name.c_str(), 0);
  }
  if (!probe.valid()) {
    errno = EROFS;
    return 0;
  }
  return 1;
}

namespace {

// Whether `dir`, which mkdir found existing, is a directory we may use.
bool IsDirectoryMadeMeanwhile(const std::string& dir) {
  struct stat entry;
  if (lstat(dir.c_str(), &entry) != 0) return false;
  if (S_ISLNK(entry.st_mode)) {
    if (entry.st_uid != 0 && entry.st_uid != geteuid()) return false;
    if (stat(dir.c_str(), &entry) != 0) return false;
  }
  return S_ISDIR(entry.st_mode);
}

// Syncs the directory that holds `dir`; 0 or the errno of the failure.
int SyncParent(const std::string& dir) {
  std::string parent = DirName(dir);
  Fd fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || !SyncFd(fd.get())) return errno;
  return 0;
}

// Creates one directory; takes the parent's bits on the first creation of a call.
int MakeOneDir(const std::string& dir, mode_t& mode, bool& parent_taken,
               mode_t extra_bits) {
  if (mkdir(dir.c_str(), mode) != 0) {
    // Another run may have made it since we looked: a directory there now
    // counts as made (a link only when root or we own it). It is not ours,
    // so its mode is left alone.
    int error = errno;
    if (error == EEXIST && IsDirectoryMadeMeanwhile(dir)) return 0;
    return error;
  }
  // The new name must survive a power cut before anything goes below it.
  if (int error = SyncParent(dir)) return error;
  if (!parent_taken) {
    struct stat parent;
    if (stat((dir + "/..").c_str(), &parent) == 0) {
      mode = (parent.st_mode & 07777) | extra_bits;
      parent_taken = true;
    }
  }
  chmod(dir.c_str(), mode);
  return 0;
}

}  // namespace

int MakeDirs(std::string& path, mode_t extra_bits) {
  // The modes are set in full below; the caller's mask only sets the first one.
  UmaskScope no_mask(0);
  mode_t mode = 0777 & ~no_mask.old_mask();
  bool parent_taken = false;
  NormalizeSlashes(path);
  if (kpse::Debug(512)) std::fprintf(stderr, "Creating directory: %s\n", path.c_str());
  if (TestFile('d', path)) return 0;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') pos = 2;
  if (pos < path.size() && path[pos] == '/') ++pos;
  for (size_t slash = path.find('/', pos); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (prefix.empty() || TestFile('d', prefix)) continue;
    if (int err = MakeOneDir(prefix, mode, parent_taken, extra_bits)) return err;
  }
  // A trailing separator names the directory just made by the loop.
  if (!path.empty() && path.back() == '/' && TestFile('d', path)) return 0;
  return MakeOneDir(path, mode, parent_taken, extra_bits);
}

int InheritMode(const std::string& target, const std::string& reference, mode_t mask) {
  struct stat st;
  if (stat(reference.c_str(), &st) != 0) return -1;
  return chmod(target.c_str(), mask & st.st_mode);
}

}  // namespace glyfo
