// String and path helpers that accept both separators and write only '/'.
#include "base/paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/kpse.h"

namespace glyfo {

namespace {

// Path helpers that accept both '/' and '\' and a two-character drive prefix such as "C:", and
// build their results with '/' only. ConcatPaths and AbsolutePath go through NormalizeSlashes, and
// HasDrive keeps DirName and BaseName from cutting into a drive prefix. ConcatPaths and Substitute
// trace to standard error when kpathsea debug bit 1024 is set.
bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

}  // namespace

void NormalizeSlashes(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsSeparator(c)) {
      // A separator is written only when the previous output character is not already '/', so
      // "a\\/b" becomes "a/b".
      if (out.empty() || out.back() != '/') out += '/';
    } else {
      out += c;
    }
  }
  text.swap(out);
}

std::string ConcatPaths(const std::string& p1, const std::string& p2) {
  bool trace = kpse::Debug(1024);
  if (trace) std::fprintf(stderr, "Concat paths %s and %s\n", p1.c_str(), p2.c_str());
  std::string result = p1 + "/" + p2;
  NormalizeSlashes(result);
  if (trace) std::fprintf(stderr, "\t=> %s\n", result.c_str());
  return result;
}

std::string Substitute(const std::string& text, const std::string& from,
                       const std::string& to) {
  bool trace = kpse::Debug(1024);
  if (trace) {
    std::fprintf(stderr, "Substituting %s by %s in %s\n", from.c_str(), to.c_str(),
                 text.c_str());
  }
  std::string result = text;
  // Only the first occurrence is replaced. An empty `from` is found at 0, so `to` is put in front.
  size_t at = text.find(from);
  if (at != std::string::npos)
    result = text.substr(0, at) + to + text.substr(at + from.size());
  if (trace) std::fprintf(stderr, "=> gives %s\n", result.c_str());
  return result;
}

std::string DirName(const std::string& path) {
  size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return ".";
  std::string kept = path.substr(0, last + 1);
  // Cuts trailing separators but keeps the root: "/usr/x" gives "/usr", "/x" gives "/", and "C:/x"
  // gives "C:/".
  size_t minimum = HasDrive(path) ? 3 : 1;
  while (kept.size() > minimum && IsSeparator(kept.back())) kept.pop_back();
  return kept;
}

std::string BaseName(const std::string& path) {
  size_t start = 0;
  if (HasDrive(path)) start = 2;
  size_t last = path.find_last_of("/\\");
  // "C:foo" gives "foo", because a drive colon moves the start past index 1.
  if (last != std::string::npos && last + 1 > start) start = last + 1;
  return path.substr(start);
}

std::string StripSuffix(std::string& path, const std::string& suffix) {
  std::string base = BaseName(path);
  if (!suffix.empty() && base.size() >= suffix.size() &&
      EqualNoCase(base.substr(base.size() - suffix.size()), suffix)) {
    base.resize(base.size() - suffix.size());
    // `base` is a tail of `path`, so the suffix ends both strings.
    path.resize(path.size() - suffix.size());
  }
  return base;
}

std::string TrimSeparators(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && IsSeparator(trimmed.back())) trimmed.pop_back();
  return trimmed;
}

std::string CurrentDirectory() {
  std::string dir;
  if (char* cwd = getcwd(nullptr, 0)) {
    dir = cwd;
    std::free(cwd);
  }
  return dir;
}

std::string AbsolutePath(const std::string& path) {
  // Only a leading '/' counts as absolute. When the current directory can't be read, `path` is
  // returned unchanged.
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = CurrentDirectory();
  return cwd.empty() ? path : ConcatPaths(cwd, path);
}

}  // namespace glyfo
