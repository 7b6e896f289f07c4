// Tree removal on directory descriptors (openat with O_NOFOLLOW, unlinkat).
#include "fs/removeat.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fs/fd.h"
#include "process/signals.h"

namespace glyfo {

namespace {

// Empties the open directory `dir_fd`, whose path is `label`.
void EmptyDirectory(int dir_fd, std::string& label) {
  int fd = dup(dir_fd);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    std::perror(label.c_str());
    return;
  }
  // Names are read first and removed afterwards: removing while reading can
  // make a directory read skip entries.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  const size_t length = label.size();
  for (const std::string& name : names) {
    CheckInterrupt();
    label += '/';
    label += name;
    RemoveEntryAt(dir_fd, name, label);
    label.resize(length);
  }
}

}  // namespace

void RemoveEntryAt(int parent_fd, const std::string& name, std::string& label) {
  // A non-directory goes at once; unlinkat never follows a link.
  if (unlinkat(parent_fd, name.c_str(), 0) == 0) return;
  if (errno == ENOENT) return;
  if (errno != EISDIR && errno != EPERM) {
    std::perror(label.c_str());
    return;
  }
  Fd dir(
      openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) {
      // Swapped for a link or a file meanwhile: that goes, not its target.
      if (unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT)
        std::perror(label.c_str());
      return;
    }
    if (errno == ENOENT) return;
    std::perror(label.c_str());
    // An unreadable directory may still be empty.
  } else {
    EmptyDirectory(dir.get(), label);
  }
  if (unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    std::perror(label.c_str());
}

void RemovePath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string parent = slash == std::string::npos ? std::string(".")
                       : slash == 0               ? std::string("/")
                                                  : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Fd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno != ENOENT && errno != ENOTDIR) std::perror(path.c_str());
    return;
  }
  std::string label = path;
  RemoveEntryAt(dir.get(), name, label);
}

}  // namespace glyfo
