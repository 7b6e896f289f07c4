// String and path helpers. Both '/' and '\' separate components, a ':' in
// the second character marks a drive prefix; results use '/' only.
#pragma once

#include <string>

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
// A copy with the letters A to Z lowered.
std::string LowerCaseCopy(const std::string& text);
// Equality without regard to ASCII letter case.
bool EqualNoCase(const std::string& a, const std::string& b);

}  // namespace glyfo
