// ASCII character and case helpers: the program's names and paths are byte
// strings, and letter case is folded for A to Z only, whatever the locale.
#pragma once

#include <string>

namespace glyfo {

inline bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsAsciiAlnum(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
// The blanks of the C locale's isspace.
inline bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy with the letters A to Z lowered.
std::string LowerCaseCopy(const std::string& text);
// A copy with the letters a to z raised.
std::string UpperCaseCopy(const std::string& text);
// Equality without regard to ASCII letter case.
bool EqualNoCase(const std::string& a, const std::string& b);
// Whether `text` begins (ends) with `affix`, ASCII letter case ignored.
bool StartsWithNoCase(const std::string& text, const std::string& affix);
bool EndsWithNoCase(const std::string& text, const std::string& affix);

}  // namespace glyfo
