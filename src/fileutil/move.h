// Moving files: rename, else copy and remove the source.
#pragma once

#include <string>

namespace glyfo {

// Moves `src` to `dst`, replacing it. 1 on success; 0 after one message, with
// the source still in place and no partial destination left.
int MoveFile(const std::string& src, const std::string& dst);
// Copies `src` into a new or truncated `dst`. 1 on success; 0 on failure,
// with a partial `dst` removed ("disk full" reported on a short write).
int CopyFile(const std::string& src, const std::string& dst);

}  // namespace glyfo
