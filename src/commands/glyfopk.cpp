// glyfopk: makes a PK font at a resolution.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "child/command.h"
#include "commands/commands.h"
#include "fontgen/fontgen.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "process/result.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Reads the ">&n" argument: n (decimal, octal with 0, hexadecimal with 0x)
// from 0 to 255 sends the result to descriptor n; anything else is reported
// and ignored.
void ReadRedirect(const std::string& argument) {
  const char* text = argument.c_str();
  if (argument.size() >= 3 && argument.compare(0, 2, ">&") == 0 && text[2] >= '0' &&
      text[2] <= '9') {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text + 2, &end, 0);
    if (errno == 0 && *end == '\0' && n >= 0 && n <= 255) {
      if (n != 1) SetResultFd(static_cast<int>(n));
      return;
    }
  }
  std::fprintf(stderr, "%s: argument '%s' ignored - bad file number\n", progname.c_str(),
               argument.c_str());
}

// DPI must be a positive decimal integer; without --dpi it is BDPI.
bool CheckResolution() {
  std::optional<std::string> dpi = GetVal("DPI");
  if (!dpi) {
    SetVal("DPI", ValueOf("BDPI"));
    return true;
  }
  bool valid = !dpi->empty() && dpi->size() <= 9;
  for (char c : *dpi) valid = valid && c >= '0' && c <= '9';
  if (!valid || std::atoi(dpi->c_str()) == 0) {
    std::fprintf(stderr, "%s: invalid resolution `%s'.\n", progname.c_str(),
                 dpi->c_str());
    return false;
  }
  return true;
}

}  // namespace

int GlyfoPk(const Operands& argv) {
  SetVal("NAME", argv[1]);
  if (argv.size() == 3) ReadRedirect(argv[2]);
  QuietStdio();
  if (!CheckFontName(argv[1], argv[1]) || !CheckResolution()) return 1;
  return GeneratePk(argv[1]) ? 0 : 1;
}

}  // namespace glyfo
