// Reaching and creating directories below a trusted root on directory
// descriptors, so that nobody sharing the tree can redirect the walk.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "fs/fd.h"

namespace glyfo {

// True when the symbolic link `name` in the directory `dir_fd` may be
// followed: root or the running user owns it. Links owned by anybody else in
// a shared tree are not followed (stricter than the kernel's rule for sticky
// directories, and applied in every directory).
bool IsTrustedLink(int dir_fd, const char* name);
// Opens the subdirectory `name` of `dir_fd` without following a link unless
// IsTrustedLink allows it. Returns the descriptor, or an invalid Fd with
// errno set (ELOOP for a refused link).
Fd OpenSubdirectory(int dir_fd, const std::string& name);

// Where a directory lies: the root (resolved as usual, links and all) and the
// components below it.
struct RootedPath {
  std::string root;
  std::vector<std::string> below;
};

// Splits `path` at the longest of `roots` that is a whole-component prefix
// of it; with none, the root is `path` itself. A component "." is dropped;
// ".." is kept, so that OpenBelowRoot refuses it.
RootedPath SplitAtRoot(const std::string& path, const std::vector<std::string>& roots);

// Opens the directory `where.below` below `where.root` one component at a
// time. With `create`, missing directories are made, those of a missing
// root too; the first one made takes the mode bits of the directory it is
// made in, and every deeper one the same bits, set on the descriptor.
// Returns the open directory, or an invalid Fd with errno set and
// `*failed_at` holding the path of the component that failed.
Fd OpenBelowRoot(const RootedPath& where, bool create, std::string* failed_at);

// Directories that OpenBelowRoot created in this run (below the root and
// of the root itself) are remembered, so that a run that fails leaves none
// of them behind (an exit hook calls RemoveCreatedDirectories for any
// status but 0). It removes them deepest first, with rmdir only (a
// directory that another run has put something into stays);
// ForgetCreatedDirectories keeps them (after a file was installed there).
void RemoveCreatedDirectories();
void ForgetCreatedDirectories();

// The roots a generated file may go below: GY_DESTROOT, DEST, the
// VARTEXFONTS value and the start directory, as set for this run.
std::vector<std::string> DestinationRoots();
// OpenBelowRoot for a destination directory of a generator, split at
// DestinationRoots().
Fd OpenDestinationDir(const std::string& dir, bool create, std::string* failed_at);

}  // namespace glyfo
