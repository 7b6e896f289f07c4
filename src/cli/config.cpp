// The configuration file glyfo.cnf: "NAME=value" assignments and ": ${NAME=default}"
// lines.
#include "cli/config.h"

#include <cstdio>
#include <cstdlib>

#include "base/ascii.h"
#include "base/grep.h"
#include "base/kpse.h"
#include "fs/filetest.h"
#include "process/signals.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

const char kAssignmentPattern[] =
    "^[[:space:]]*([[:alnum:]_]+)=[[:space:]]*([^[:space:]]*)[[:space:]]*.*$";
const char kDefaultPattern[] =
    "^:[[:space:]]+\\$\\{([[:alnum:]_]+)=([^\\}]*)\\}[[:space:]]*.*$";

// The configuration file's path. A GY_GLYFO_CNF already set names the file
// without a search, which would load every ls-R of the installation.
std::string ConfigPath() {
  if (std::optional<std::string> given = GetVal("GY_GLYFO_CNF")) return *given;
  return SetValDefault("GY_GLYFO_CNF", kpse::FindFile("glyfo.cnf", kpse::Format::kWeb2c));
}

// Reads one line ended by \n, \r or \r\n; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\n') return true;
    if (c == '\r') {
      int next = std::getc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      return true;
    }
    line += static_cast<char>(c);
  }
  return !line.empty();
}

}  // namespace

int ParseConfigLine(const std::string& line) {
  if (auto m = Grep(kAssignmentPattern, line, 2)) {
    SetVal((*m)[1], (*m)[2]);
    return 1;
  }
  if (auto m = Grep(kDefaultPattern, line, 2)) {
    SetValDefault((*m)[1], (*m)[2]);
    return 1;
  }
  std::fprintf(stderr, "warning: ");
  std::fprintf(stderr, "The following line has not been parsed:\n%s\n", line.c_str());
  std::fprintf(stderr, ".\n");
  std::fflush(stderr);
  return 0;
}

void ReadConfig() {
  std::string path = ConfigPath();
  if (!TestFile('n', path) || !TestFile('r', path)) return;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return;
  if (kpse::Debug(512))
    std::fprintf(stderr, "Reading glyfo_cnf file: %s\n", path.c_str());
  std::string line;
  while (ReadLine(file, line)) {
    CheckInterrupt();
    if (line.empty() || line[0] == '#' || line[0] == '%' || IsAsciiSpace(line[0]))
      continue;
    if (!ParseConfigLine(line)) {
      std::fprintf(stderr, "%s: unsupported keyword: %s\n", path.c_str(), line.c_str());
    }
  }
  std::fclose(file);
}

}  // namespace glyfo
