// String and path helpers. Both '/' and '\' separate components, a ':' in
// the second character marks a drive prefix; results use '/' only.
#pragma once

#include <string>

#include "base/ascii.h"

namespace glyfo {

// Every run of separators becomes one '/'; changes `text` in place.
void NormalizeSlashes(std::string& text);
// p1 + "/" + p2 with separators normalised.
std::string ConcatPaths(const std::string& p1, const std::string& p2);
// `text` with its first occurrence of `from` replaced by `to`.
std::string Substitute(const std::string& text, const std::string& from,
                       const std::string& to);
// The directory part of `path` ("." when it has none).
std::string DirName(const std::string& path);
// The base name of `path` without `suffix` (compared without case); when the
// suffix is cut, `path` loses it too.
std::string StripSuffix(std::string& path, const std::string& suffix);
// The last path component: what follows the last '/', '\' or drive colon.
std::string BaseName(const std::string& path);
// Whether `c` separates path components ('/' or '\\').
inline bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}
// `path` without trailing separators (a lone separator stays).
std::string TrimSeparators(const std::string& path);
// The current directory, or "" (errno set) when it can't be read.
std::string CurrentDirectory();
// `path` made absolute against the current directory.
std::string AbsolutePath(const std::string& path);

}  // namespace glyfo
