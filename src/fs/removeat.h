// Removing a directory tree on descriptors: no link followed, no climbing.
#pragma once

#include <string>

namespace glyfo {

// Removes the entry `name` of the open directory `parent_fd`: a directory
// with everything below it, anything else (a symbolic link included) as
// itself. Each directory is opened below its parent without following a
// link, so a directory swapped for a link during the walk is removed as a
// link and nothing it points to is touched. `label` is the entry's path for
// messages; every failure is reported in perror form and the removal goes on.
void RemoveEntryAt(int parent_fd, const std::string& name, std::string& label);

// Removes `path` (a directory tree or a single entry) as RemoveEntryAt does;
// the directory holding it is reached as usual. A path that does not exist
// is no error and prints nothing.
void RemovePath(const std::string& path);

}  // namespace glyfo
