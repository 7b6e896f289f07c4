// Moving files: rename, else copy and remove the source.
#pragma once

#include <string>

namespace glyfo {

// Moves `src` to `dst`, replacing it. True on success; false after one
// message, with the source still in place and no partial destination left.
bool MoveFile(const std::string& src, const std::string& dst);
// Copies `src` into a new or replaced `dst`, which gets the mode 0666 less
// the caller's file-creation mask. True on success; false with errno set, a
// partial copy removed ("disk full" reported on a short write).
bool CopyFile(const std::string& src, const std::string& dst);

}  // namespace glyfo
