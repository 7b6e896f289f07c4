// The recursive directory walk and the removal of trees built on it.
#include "fs/walk.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/paths.h"
#include "fs/removeat.h"
#include "process/signals.h"

namespace glyfo {

void WalkTree(std::string& path, VisitFn before, VisitFn after) {
  const size_t length = path.size();
  struct stat status {};
  // lstat: a link is visited as itself and never entered, so a walk cannot
  // leave the tree or loop.
  if (lstat(path.c_str(), &status) != 0) {
    std::perror(path.c_str());
    return;
  }
  if (before) before(path, status);
  if (S_ISDIR(status.st_mode)) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) {
      std::perror(path.c_str());
    } else {
      while (dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        CheckInterrupt();
        path += '/';
        path += name;
        WalkTree(path, before, after);
        path.resize(length);
      }
    }
  }
  if (after) after(path, status);
}

void RemoveEntry(std::string& path, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) {
    if (unlink(path.c_str()) != 0) std::perror(path.c_str());
    return;
  }
  // On Linux a busy directory (a mount point) stays busy wherever we stand,
  // so there is no point in stepping out of it first.
  if (rmdir(path.c_str()) != 0) std::perror(path.c_str());
}

void RemoveTree(const std::string& path) {
  // On descriptors, so that a directory swapped for a link while the tree is
  // removed can't redirect the removal.
  RemovePath(path);
}

void TrimAndRemoveTree(std::string& path) {
  path = TrimSeparators(path);
  RemoveTree(path);
}

}  // namespace glyfo
