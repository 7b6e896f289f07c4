// The Fontname maps: supplier and typeface of a font from special.map,
// supplier.map and typeface.map.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/kpse.h"
#include "fs/filetest.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// The characters that separate the fields of a map line.
constexpr const char* kFieldSeparators = " \t\n\"";

// The fields of `line`. A field that the line does not have reads as "", so
// a short line never lends text from anywhere else.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = line.find_first_not_of(kFieldSeparators);
  while (start != std::string::npos) {
    size_t end = line.find_first_of(kFieldSeparators, start);
    fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    start = line.find_first_not_of(kFieldSeparators, end);
  }
  return fields;
}

std::string Field(const std::vector<std::string>& fields, size_t number) {
  return number <= fields.size() ? fields[number - 1] : std::string();
}

// A special.map key names the font itself, or its family when the key has no
// size digits and the font name ends in one.
bool SpecialKeyMatches(const std::string& key, const std::string& name) {
  if (key.size() == name.size()) return StartsWithNoCase(name, key);
  return !name.empty() && IsAsciiDigit(name.back()) && !IsAsciiDigit(key.back()) &&
         StartsWithNoCase(name, key);
}

void ReportOpenFailure(const std::string& path) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
}

void ReportMissingMap(const std::string& variable) {
  std::optional<std::string> value = GetVal(variable);
  std::fprintf(stderr, "%s: %s: No such file or directory\n", progname.c_str(),
               value ? value->c_str() : "(empty)");
}

// Whether a supplier or typeface field can be a directory below the
// destination root: relative, without "." or ".." components (either
// separator counts) and without control characters. An empty field is fine:
// it means the map gives no value.
bool IsPlainRelativePath(const std::string& field) {
  if (field.empty()) return true;
  if (field[0] == '/' || field[0] == '\\') return false;
  size_t start = 0;
  while (start <= field.size()) {
    size_t end = field.find_first_of("/\\", start);
    if (end == std::string::npos) end = field.size();
    std::string component = field.substr(start, end - start);
    if (component == "." || component == "..") return false;
    start = end + 1;
  }
  for (unsigned char c : field) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The current line of the map being scanned, for warnings.
struct MapPosition {
  std::string path;
  size_t line = 0;
};

// True when every field given may be used as a path; otherwise one warning
// naming the map file and line, and the entry counts as absent.
bool UsableFields(const MapPosition& at, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (IsPlainRelativePath(value)) continue;
    std::fprintf(
        stderr,
        "%s: warning: %s:%zu: `%s' is not a plain relative path; entry ignored.\n",
        progname.c_str(), at.path.c_str(), at.line, value.c_str());
    return false;
  }
  return true;
}

// Reads `path` line by line until `visit` returns true for a line's fields.
// False (after the error message) when the file can't be opened.
bool ScanMap(const std::string& path,
             const std::function<bool(const std::vector<std::string>&,
                                      const MapPosition&)>& visit) {
  std::ifstream in(path);
  if (!in) {
    ReportOpenFailure(path);
    return false;
  }
  MapPosition at{path, 0};
  std::string line;
  while (std::getline(in, line)) {
    ++at.line;
    std::vector<std::string> fields = SplitFields(line);
    if (!fields.empty() && visit(fields, at)) break;
  }
  return true;
}

std::string ShownValue(const std::string& variable) {
  std::optional<std::string> value = GetVal(variable);
  return value ? *value : "(empty)";
}

// Looks the supplier up by the first letter of the name, then the typeface by
// the next two. False when a map is missing or can't be opened.
bool ReadAbbreviationMaps(const std::string& name) {
  SetVal("s_abbrev", name.substr(0, 1));
  if (ValueOf("SUPPLIERMAP").empty()) {
    ReportMissingMap("SUPPLIERMAP");
    return false;
  }
  bool opened = ScanMap(ValueOf("SUPPLIERMAP"), [&](const std::vector<std::string>& f,
                                                    const MapPosition& at) {
    if (f[0].size() != 1 || name.empty() || LowerAscii(f[0][0]) != LowerAscii(name[0]))
      return false;
    if (!UsableFields(at, {Field(f, 2)})) return false;
    SetVal("SUPPLIER", Field(f, 2));
    return true;
  });
  if (!opened) return false;
  if (ValueOf("SUPPLIER").empty()) return true;

  std::string t_abbrev = name.size() > 1 ? name.substr(1, 2) : std::string();
  SetVal("t_abbrev", t_abbrev);
  if (ValueOf("TYPEFACEMAP").empty()) {
    ReportMissingMap("TYPEFACEMAP");
    return false;
  }
  // Typeface abbreviations are case-sensitive: "tm" and "TM" differ.
  return ScanMap(ValueOf("TYPEFACEMAP"),
                 [&](const std::vector<std::string>& f, const MapPosition& at) {
                   if (f[0].size() != 2 || f[0] != t_abbrev) return false;
                   if (!UsableFields(at, {Field(f, 2)})) return false;
                   SetVal("TYPEFACE", Field(f, 2));
                   return true;
                 });
}

}  // namespace

void ReadFontMaps() {
  std::string name = ValueOf("NAME");
  std::string special_map = ValueOf("SPECIALMAP");
  if (!TestFile('r', special_map)) return;

  bool opened =
      ScanMap(special_map, [&](const std::vector<std::string>& f, const MapPosition& at) {
        if (!SpecialKeyMatches(f[0], name)) return false;
        if (!UsableFields(at, {Field(f, 2), Field(f, 3)})) return false;
        SetVal("SUPPLIER", Field(f, 2));
        SetVal("TYPEFACE", Field(f, 3));
        return true;
      });
  if (!opened) return;
  if (ValueOf("SUPPLIER").empty() && !ReadAbbreviationMaps(name)) return;

  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Font %s has supplier %s and typeface %s.\n",
                 ShownValue("NAME").c_str(), ShownValue("SUPPLIER").c_str(),
                 ShownValue("TYPEFACE").c_str());
  }
}

}  // namespace glyfo
