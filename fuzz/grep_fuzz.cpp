// Fuzzes pattern matching with the program's own patterns: the two
// configuration patterns, the psfonts.map entry and field patterns, and the
// two path patterns of destination naming. The texts that the program puts
// into patterns (a font name, a tree root) come from the input and must
// always be matched literally. Input: the literal text, a NUL, the line.
#include <cstddef>
#include <cstdint>

#include "base/grep.h"
#include "fuzz_support.h"

using glyfo::fuzz::Require;

namespace {

const char* const kFixedPatterns[] = {
    "^[[:space:]]*([[:alnum:]_]+)=[[:space:]]*([^[:space:]]*)[[:space:]]*.*$",
    "^:[[:space:]]+\\$\\{([[:alnum:]_]+)=([^\\}]*)\\}[[:space:]]*.*$",
    "([^ \t<[\"]*.enc)",
    "([^ \t<[\"]*.pf[ab])",
    "\" ([^ \t]+)SlantFont\"",
    "\" ([^ \t]+)ExtendFont\"",
    "^/([^/]*)/(.*)$",
};

// The map entry rule by hand: the name, then a blank, a tab or the end.
bool IsEntryOf(const std::string& line, const std::string& name) {
  if (line.empty() || line.compare(0, name.size(), name) != 0) return false;
  return line.size() == name.size() || line[name.size()] == ' ' ||
         line[name.size()] == '\t';
}

// The derivation rule by hand: the root, then "/", any text, "/" and a last
// component without slash. Gives what lies between the root and that
// component, slashes included.
bool SplitUnderRoot(const std::string& path, const std::string& root, std::string* rel) {
  if (path.compare(0, root.size(), root) != 0) return false;
  std::string rest = path.substr(root.size());
  size_t last = rest.rfind('/');
  if (rest.empty() || rest[0] != '/' || last == 0 || last == std::string::npos)
    return false;
  *rel = rest.substr(0, last + 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      glyfo::fuzz::Split(glyfo::fuzz::AsText(data, size), '\0', 2);
  parts.resize(2);
  // Every input brings patterns of its own; the cache of a run would keep
  // them all and grow until the fuzzer's memory limit ends it.
  glyfo::ResetPatternCache();
  const std::string& literal = parts[0];
  // The program matches single lines: a line reader never keeps a newline.
  std::string line = parts[1];
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }

  for (const char* pattern : kFixedPatterns) glyfo::Grep(pattern, line, 2);

  std::string escaped = glyfo::EscapePattern(literal);
  auto entry = glyfo::Grep("^" + escaped + "([ \t]|$)", line, 1);
  Require(entry.has_value() == IsEntryOf(line, literal), "a map entry pattern is literal",
          literal + " | " + line);

  auto derived = glyfo::Grep("^" + escaped + "(/.*/)[^/]*$", line, 1);
  std::string rel;
  bool expected = SplitUnderRoot(line, literal, &rel);
  Require(derived.has_value() == expected, "a root pattern is literal",
          literal + " | " + line);
  if (derived && expected) {
    Require((*derived)[1] == rel, "the part below the root", literal + " | " + line);
  }
  return 0;
}
