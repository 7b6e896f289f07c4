// Whether the file system holding a path tells letter case apart.
#pragma once

#include <string>

namespace glyfo {

// 1 when the file system holding `path` is case-sensitive; 0 when it is not
// or the question can't be answered.
int IsCaseSensitive(const std::string& path);
// The decision itself: statfs's f_type and whether the directory has the
// casefold attribute.
int CaseSensitiveFor(long fs_type, bool casefolded);

}  // namespace glyfo
