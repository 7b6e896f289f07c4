// Font names: the check that a name is a plain file name, and its parts.
#include <cstdio>

#include "base/kpse.h"
#include "base/paths.h"
#include "naming/naming.h"
#include "process/progname.h"

namespace glyfo {

namespace {

// Longest font name we accept: the longest file name the usual file systems allow.
constexpr size_t kMaxFontName = 255;

bool IsFontNameChar(char c) {
  return IsAsciiAlnum(c) || c == '_' || c == '.' || c == '+' || c == '-';
}

}  // namespace

bool IsValidFontName(const std::string& name) {
  if (name.empty() || name.size() > kMaxFontName) return false;
  // A leading '-' would read as an option to the tools we start, a leading
  // '.' would make hidden files or walk up the tree ("..").
  if (name[0] == '-' || name[0] == '.') return false;
  for (char c : name) {
    if (!IsFontNameChar(c)) return false;
  }
  return true;
}

bool CheckFontName(const std::string& name, const std::string& argument) {
  if (IsValidFontName(name)) return true;
  std::fprintf(stderr, "%s: invalid font name `%s'.\n", progname.c_str(),
               argument.c_str());
  return false;
}

void SplitFontName(const std::string& font, std::string* name, std::string* rootname,
                   std::string* pointsize) {
  std::string copy = font;
  std::string base = StripSuffix(copy, ".mf");
  size_t digits_start = base.size();
  while (digits_start > 0 && IsAsciiDigit(base[digits_start - 1])) --digits_start;
  if (name) *name = base;
  if (rootname) *rootname = base.substr(0, digits_start);
  if (pointsize) *pointsize = base.substr(digits_start);
}

std::string FindGenericSource(const std::string& font, std::string* rootname) {
  std::string root;
  SplitFontName(font, nullptr, &root, nullptr);
  if (rootname) *rootname = root;
  return kpse::FindFile("b-" + root, kpse::Format::kMf);
}

}  // namespace glyfo
