// The recursive directory walk and tree removal.
#pragma once

#include <sys/stat.h>

#include <string>

namespace glyfo {

// Called with the entry's path (the walk's own buffer) and its status.
using VisitFn = void (*)(std::string& path, const struct stat& status);

// Visits `path` and everything below it: `before` in pre-order, `after` in
// post-order, siblings in directory-read order. Symbolic links are not
// followed. `path` holds the start path again on return.
void WalkTree(std::string& path, VisitFn before, VisitFn after);
// Removes a directory tree or a single file; problems are reported in
// perror form and the removal goes on. Never follows a symbolic link.
void RemoveTree(const std::string& path);
// Removes one file or one emptied directory.
void RemoveEntry(std::string& path, const struct stat& status);
// Strips trailing separators from `path` in place, then RemoveTree.
void TrimAndRemoveTree(std::string& path);

}  // namespace glyfo
