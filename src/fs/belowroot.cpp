// Directories below a trusted root, walked and created on descriptors.
#include "fs/belowroot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/kpse.h"
#include "base/paths.h"
#include "fs/sync.h"
#include "process/terminate.h"
#include "settings/expand.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// A directory this run created: its parent (a descriptor of our own) and name.
struct CreatedDirectory {
  Fd parent;
  std::string name;
};

// Filled by MakeSubdirectory, emptied by RemoveCreatedDirectories (from
// Terminate on failure) and ForgetCreatedDirectories (after an install).
std::vector<CreatedDirectory>& CreatedDirectories() {
  static std::vector<CreatedDirectory> created;
  return created;
}

// A run that fails leaves no directory of its own behind.
void RemoveOnFailure(int status) {
  if (status != 0) RemoveCreatedDirectories();
}

void RegisterRemovalOnFailure() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  AddExitHook(ExitPhase::kCleanUp, RemoveOnFailure);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// `path` without trailing separators (but never emptied), separators normalised.
std::string Trimmed(std::string path) {
  NormalizeSlashes(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Makes the directory `name` in `dir_fd` and opens it. The mode goes with
// mkdirat (the run's file-creation mask is 0) and again on the descriptor,
// since mkdir may drop bits such as the sticky bit on some file systems.
Fd MakeSubdirectory(int dir_fd, const std::string& name, mode_t mode) {
  if (mkdirat(dir_fd, name.c_str(), mode & 07777) != 0) {
    // Another run may have made it meanwhile; it is then opened like any
    // existing directory, under the same rule for links.
    if (errno != EEXIST) return Fd();
    return OpenSubdirectory(dir_fd, name);
  }
  Fd parent(fcntl(dir_fd, F_DUPFD_CLOEXEC, 3));
  if (parent.valid()) {
    RegisterRemovalOnFailure();
    CreatedDirectories().push_back({std::move(parent), name});
  }
  // The new name must survive a power cut before anything goes below it.
  if (!SyncFd(dir_fd)) return Fd();
  // Opened under the same rule as any existing directory: another user may
  // have swapped it for a link in the meantime.
  Fd fd = OpenSubdirectory(dir_fd, name);
  if (fd.valid()) fchmod(fd.get(), mode & 07777);
  return fd;
}

// Makes the missing directories of `root` and opens it. The part of the
// root that exists resolves as usual, links and all; the directories below
// it are made one at a time on descriptors (one that another run made
// meanwhile is taken under the rule for links), and remembered like those
// below a root, so that a failed run removes them. The first takes the mode
// of the directory it is made in, every deeper one the same. An invalid Fd
// with errno set on failure.
Fd MakeRoot(const std::string& root) {
  std::vector<std::string> missing;
  std::string existing = root;
  Fd dir;
  for (;;) {
    dir.reset(open(existing.empty() ? "." : existing.c_str(), kDirFlags));
    if (dir.valid() || errno != ENOENT || existing.empty() || existing == "/") break;
    size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) {
      missing.push_back(existing);
      existing.clear();
    } else {
      missing.push_back(existing.substr(slash + 1));
      existing.erase(slash == 0 ? 1 : slash);
    }
  }
  if (!dir.valid()) return Fd();
  struct stat parent;
  mode_t mode = fstat(dir.get(), &parent) == 0 ? parent.st_mode & 07777 : 0777;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (it->empty()) continue;
    Fd next = MakeSubdirectory(dir.get(), *it, mode);
    if (!next.valid()) return Fd();
    dir = std::move(next);
  }
  return dir;
}

}  // namespace

bool IsTrustedLink(int dir_fd, const char* name) {
  struct stat link;
  if (fstatat(dir_fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(link.st_mode)) return false;
  return link.st_uid == 0 || link.st_uid == geteuid();
}

Fd OpenSubdirectory(int dir_fd, const std::string& name) {
  Fd fd(openat(dir_fd, name.c_str(), kDirFlags | O_NOFOLLOW));
  if (fd.valid() || (errno != ELOOP && errno != ENOTDIR)) return fd;
  int error = errno;
  if (!IsTrustedLink(dir_fd, name.c_str())) {
    struct stat entry;
    bool is_link = fstatat(dir_fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(entry.st_mode);
    errno = is_link ? ELOOP : error;
    return Fd();
  }
  return Fd(openat(dir_fd, name.c_str(), kDirFlags));
}

RootedPath SplitAtRoot(const std::string& path, const std::vector<std::string>& roots) {
  std::string full = Trimmed(path);
  std::string best;
  for (const std::string& candidate : roots) {
    if (candidate.empty()) continue;
    std::string root = Trimmed(candidate);
    bool prefix =
        full.size() >= root.size() && full.compare(0, root.size(), root) == 0 &&
        (full.size() == root.size() || full[root.size()] == '/' || root.back() == '/');
    if (prefix && root.size() > best.size()) best = root;
  }
  RootedPath result;
  if (best.empty()) {
    result.root = full;
    return result;
  }
  result.root = best;
  size_t start = best.size();
  while (start < full.size()) {
    if (full[start] == '/') {
      ++start;
      continue;
    }
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string component = full.substr(start, end - start);
    if (component != ".") result.below.push_back(component);
    start = end;
  }
  return result;
}

Fd OpenBelowRoot(const RootedPath& where, bool create, std::string* failed_at) {
  std::string reached = where.root;
  *failed_at = reached;
  // The root itself resolves as usual: admins link roots on purpose.
  Fd dir(open(where.root.c_str(), kDirFlags));
  if (!dir.valid() && create && errno == ENOENT) dir = MakeRoot(where.root);
  if (!dir.valid()) return Fd();
  bool mode_taken = false;
  mode_t mode = 0777;
  for (const std::string& component : where.below) {
    reached = ConcatPaths(reached, component);
    *failed_at = reached;
    if (component == "..") {
      // Climbing would leave the part of the tree the root vouches for.
      errno = EINVAL;
      return Fd();
    }
    Fd next = OpenSubdirectory(dir.get(), component);
    if (!next.valid() && errno == ENOENT && create) {
      if (!mode_taken) {
        struct stat parent;
        if (fstat(dir.get(), &parent) == 0) mode = parent.st_mode & 07777;
        mode_taken = true;
      }
      next = MakeSubdirectory(dir.get(), component, mode);
    }
    if (!next.valid()) return Fd();
    dir = std::move(next);
  }
  return dir;
}

void RemoveCreatedDirectories() {
  std::vector<CreatedDirectory>& created = CreatedDirectories();
  for (auto it = created.rbegin(); it != created.rend(); ++it)
    unlinkat(it->parent.get(), it->name.c_str(), AT_REMOVEDIR);
  created.clear();
}

void ForgetCreatedDirectories() {
  CreatedDirectories().clear();
}

std::vector<std::string> DestinationRoots() {
  std::vector<std::string> roots = {Expand("$GY_DESTROOT"), Expand("$GY_VARTEXFONTS"),
                                    ValueOf("KPSE_DOT")};
  std::string dest = Expand("$DEST");
  if (kpse::IsAbsolute(dest)) roots.push_back(dest);
  return roots;
}

Fd OpenDestinationDir(const std::string& dir, bool create, std::string* failed_at) {
  return OpenBelowRoot(SplitAtRoot(dir, DestinationRoots()), create, failed_at);
}

}  // namespace glyfo
