// Fuzzes the configuration reader: the input is a whole glyfo.cnf (any
// bytes, any line ends), read through the real file reader, and each of its
// lines is also given to ParseConfigLine directly.
#include <cstddef>
#include <cstdint>

#include "cli/config.h"
#include "fuzz_support.h"
#include "settings/variables.h"

using glyfo::fuzz::Require;

namespace {

glyfo::fuzz::MemFile* config_file = nullptr;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_';
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The assignment rule written out by hand: optional blanks, a name, '=',
// optional blanks, then the value up to the next blank. Returns the name and
// value when `line` is an assignment.
bool ParseAssignment(const std::string& line, std::string* name, std::string* value) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  if (i == start || i >= line.size() || line[i] != '=') return false;
  *name = line.substr(start, i - start);
  ++i;
  while (i < line.size() && IsSpace(line[i])) ++i;
  size_t value_start = i;
  while (i < line.size() && !IsSpace(line[i])) ++i;
  *value = line.substr(value_start, i - value_start);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  config_file = new glyfo::fuzz::MemFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = glyfo::fuzz::AsText(data, size);
  config_file->Set(text);
  glyfo::SetVal("GY_GLYFO_CNF", config_file->path());
  glyfo::ReadConfig();

  // Lines as the regular expressions see them: no newline inside (a line
  // reader never hands one over).
  for (const std::string& line : glyfo::fuzz::Split(text, '\n', 32)) {
    if (line.empty()) continue;
    std::string name, value;
    bool assignment = ParseAssignment(line, &name, &value);
    int parsed = glyfo::ParseConfigLine(line);
    if (assignment) {
      Require(parsed == 1, "an assignment line is accepted", line);
      // A line whose value is followed by more text keeps only the value.
      Require(glyfo::ValueOf(name) == value, "an assignment stores its first word", line);
    }
  }
  glyfo::SetVal("GY_GLYFO_CNF", "");
  return 0;
}
