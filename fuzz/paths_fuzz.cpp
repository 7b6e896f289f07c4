// Fuzzes the string and path helpers and the path-list search with three
// texts taken from the input (separated by NUL bytes), checking the
// properties every caller relies on.
#include <cstddef>
#include <cstdint>

#include "base/kpse.h"
#include "base/paths.h"
#include "fuzz_support.h"
#include "naming/naming.h"

using glyfo::fuzz::Require;

namespace {

bool IsSep(char c) {
  return c == '/' || c == '\\';
}

// This is used to compare texts while ignoring both kinds of separator, so normalising may change
// only separators.
std::string WithoutSeparators(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!IsSep(c)) out += c;
  }
  return out;
}

void CheckNormalize(const std::string& a) {
  std::string n = a;
  glyfo::NormalizeSlashes(n);
  Require(n.find('\\') == std::string::npos, "normalised text has no backslash", a);
  Require(n.find("//") == std::string::npos, "normalised text has no doubled slash", a);
  // Example: for a\/b both sides reduce to ab, so only separators may be changed or dropped.
  Require(WithoutSeparators(n) == WithoutSeparators(a),
          "normalising keeps other characters", a);
  // A text of separators only, such as //, must keep at least one character.
  Require(n.empty() == a.empty(), "normalising keeps a text non-empty", a);
  std::string twice = n;
  glyfo::NormalizeSlashes(twice);
  Require(twice == n, "normalising is idempotent", a);
}

void CheckDirName(const std::string& a) {
  std::string dir = glyfo::DirName(a);
  bool has_sep = a.find_first_of("/\\") != std::string::npos;
  if (!has_sep) {
    Require(dir == ".", "a name without separator has the directory .", a);
    return;
  }
  Require(!dir.empty(), "a directory part is never empty", a);
  Require(a.compare(0, dir.size(), dir) == 0, "the directory part is a prefix", a);
  // What follows the directory part holds no separator but those trimmed.
  std::string rest = a.substr(dir.size());
  // Leading separators of the rest are skipped first. Example: for x/y//z with the directory part
  // x/y, the rest //z leaves z, which holds no separator.
  size_t first_other = rest.find_first_not_of("/\\");
  if (first_other != std::string::npos) {
    Require(rest.find_first_of("/\\", first_other) == std::string::npos,
            "the directory part ends at the last separator", a);
  }
}

void CheckStripSuffix(const std::string& a, const std::string& suffix) {
  std::string path = a;
  // StripSuffix shortens `path` in place and returns a base name; both are checked against the
  // untouched `a`.
  std::string base = glyfo::StripSuffix(path, suffix);
  Require(a.compare(0, path.size(), path) == 0, "stripping only cuts the end", a);
  Require(base == glyfo::BaseName(path), "the result is the base name of the cut path",
          a);
  if (path.size() != a.size()) {
    // The suffix is matched without regard to ASCII case: for font.PFB and .pfb, a cut must remove
    // four bytes that equal .pfb ignoring case.
    Require(a.size() - path.size() == suffix.size(), "exactly the suffix is cut", a);
    Require(glyfo::EqualNoCase(a.substr(path.size()), suffix),
            "the cut part is the suffix", a);
  }
  Require(glyfo::BaseName(a).find_first_of("/\\") == std::string::npos,
          "a base name holds no separator", a);
}

void CheckSubstitute(const std::string& a, const std::string& from,
                     const std::string& to) {
  std::string result = glyfo::Substitute(a, from, to);
  // Only the first occurrence counts. For aXbX, X and YY, the result must be 5 bytes long with YY
  // at index 1.
  size_t at = a.find(from);
  if (at == std::string::npos) {
    Require(result == a, "nothing to replace gives a copy", a);
  } else {
    Require(result.size() == a.size() - from.size() + to.size(),
            "one occurrence replaced", a);
    Require(result.compare(at, to.size(), to) == 0, "the replacement stands at the match",
            a);
  }
}

void CheckSearchPath(const std::string& path, const std::string& list) {
  std::optional<std::string> found = glyfo::SearchPath(path, list);
  // When no element is found, there is nothing to check.
  if (!found) return;
  Require(glyfo::PathIncluded(*found, path), "the element found holds the path", path);
  // The element must end at the path's end or at a separator: /a/b fits /a/b/c but not /a/bc.
  Require(path.size() == found->size() || IsSep(path[found->size()]),
          "the element ends at a component boundary", path);
  bool listed = false;
  for (const std::string& element : glyfo::kpse::PathElements(list))
    listed |= element == *found;
  Require(listed, "the element found is an element of the list", list);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      glyfo::fuzz::Split(glyfo::fuzz::AsText(data, size), '\0', 3);
  parts.resize(3);
  const std::string& a = parts[0];
  CheckNormalize(a);
  Require(glyfo::ConcatPaths(a, parts[1]).find("//") == std::string::npos,
          "joined paths have no doubled slash", a);
  CheckDirName(a);
  CheckStripSuffix(a, parts[1]);
  CheckSubstitute(a, parts[1], parts[2]);
  Require(glyfo::EqualNoCase(a, glyfo::LowerCaseCopy(a)), "case folding keeps equality",
          a);
  CheckSearchPath(a, parts[1]);
  return 0;
}
