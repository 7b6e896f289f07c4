// ASCII character and case helpers.
#include "base/ascii.h"

namespace glyfo {

std::string LowerCaseCopy(const std::string& text) {
  std::string copy = text;
  // Only A to Z change; bytes at or above 0x80 and all others are copied as they are.
  for (char& c : copy) c = LowerAscii(c);
  return copy;
}

std::string UpperCaseCopy(const std::string& text) {
  std::string copy = text;
  for (char& c : copy) c = UpperAscii(c);
  return copy;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Different lengths never match, which also keeps the index loop within b.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& affix) {
  return text.size() >= affix.size() && EqualNoCase(text.substr(0, affix.size()), affix);
}

bool EndsWithNoCase(const std::string& text, const std::string& affix) {
  // The size check keeps the subtraction from wrapping around, which would make substr throw.
  return text.size() >= affix.size() &&
         EqualNoCase(text.substr(text.size() - affix.size()), affix);
}

}  // namespace glyfo
