// Expansion of $NAME and ${NAME} references, with a guard against cycles.
#include "settings/expand.h"

#include <cstdio>
#include <vector>

#include "base/ascii.h"
#include "base/kpse.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Names whose values are being expanded right now (compared exactly).
// Grows as names are met; written and read only by ExpandOne.
std::vector<std::pair<std::string, bool>> guard_list;

// Returns the flag of the name's entry. Entries stay in the list after their expansion ends, with
// the flag back at false, so a name met again later is expanded anew.
bool IsExpanding(const std::string& name) {
  for (const auto& [n, flag] : guard_list) {
    if (n == name) return flag;
  }
  return false;
}

// Updates the name's entry in place or appends one, so each name has at most one entry.
void SetExpanding(const std::string& name, bool flag) {
  for (auto& [n, f] : guard_list) {
    if (n == name) {
      f = flag;
      return;
    }
  }
  guard_list.emplace_back(name, flag);
}

bool IsNameChar(char c) {
  return IsAsciiAlnum(c) || c == '_';
}

void Warn(const std::string& text) {
  std::fprintf(stderr, "warning: %s.\n", text.c_str());
  std::fflush(stderr);
}

// Appends the fully expanded value of `name`, taken from the table or environment first and from
// texmf.cnf second; an unknown name adds nothing. The name stays marked during its own expansion,
// so with A=$B and B=$A, expanding $A marks A, expands $B, meets A still marked, warns and adds
// nothing for it.
void ExpandOne(std::string& out, const std::string& name) {
  if (IsExpanding(name)) {
    Warn("kpathsea: variable `" + name + "' references itself (eventually)");
    return;
  }
  std::optional<std::string> value = GetVal(name);
  if (!value) value = kpse::CnfGet(name);
  if (!value) return;
  SetExpanding(name, true);
  std::string expanded = ExpandReferences(*value);
  SetExpanding(name, false);
  out += expanded;
}

// Drops "!!" at the start of the text and at the start of each path element.
void RemoveMarkers(std::string& text) {
  // With ':' as the separator, "!!/a:!!/b" becomes "/a:/b"; a "!!" later in an element, as in
  // "x!!", stays.
  const char sep = kpse::PathSeparator();
  std::string out;
  out.reserve(text.size());
  bool at_start = true;
  for (size_t i = 0; i < text.size();) {
    if (at_start && text.compare(i, 2, "!!") == 0) {
      i += 2;
      continue;
    }
    at_start = text[i] == sep;
    out += text[i++];
  }
  text = out;
}

}  // namespace

std::string ExpandReferences(const std::string& source) {
  std::string out;
  for (size_t i = 0; i < source.size();) {
    char c = source[i];
    if (c != '$') {
      out += c;
      ++i;
      continue;
    }
    // A '$' at the very end warns and stops the scan; the text copied so far is kept.
    if (i + 1 >= source.size()) {
      Warn(source + ": Unrecognized variable construct `$'");
      break;
    }
    char next = source[i + 1];
    // The name runs over letters, digits and '_': in "$HOME/x" it is HOME, and "/x" is copied
    // after its value.
    if (IsNameChar(next)) {
      size_t end = i + 1;
      while (end < source.size() && IsNameChar(source[end])) ++end;
      ExpandOne(out, source.substr(i + 1, end - i - 1));
      i = end;
    } else if (next == '{') {
      // The name is everything up to the first '}', unchecked: "${A-B}" looks up "A-B".
      size_t close = source.find('}', i + 2);
      if (close == std::string::npos) {
        Warn(source + ": No matching } for ${");
        break;
      }
      ExpandOne(out, source.substr(i + 2, close - i - 2));
      i = close + 1;
    } else {
      // Any other character after '$' warns, and both characters are dropped.
      Warn(source + ": Unrecognized variable construct `$" + std::string(1, next) + "'");
      i += 2;
    }
  }
  return out;
}

std::string Expand(const std::string& text) {
  std::string result = ExpandReferences(text);
  RemoveMarkers(result);
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "Expanding variable %s into %s\n", text.c_str(), result.c_str());
  }
  return result;
}

}  // namespace glyfo
