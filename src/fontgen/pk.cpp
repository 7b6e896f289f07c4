// glyfopk: a PK font from Metafont and gftopk, or from a PostScript outline.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "driver/program.h"
#include "driver/setup.h"
#include "driver/terminate.h"
#include "fileutil/filetest.h"
#include "fileutil/move.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "fontgen/psmap.h"
#include "naming/naming.h"
#include "stackenv/command.h"
#include "variables/expand.h"
#include "variables/kpse.h"
#include "variables/paths.h"
#include "variables/variables.h"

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
void CheckResolution() {
  std::optional<std::string> dpi = GetVal("DPI");
  if (!dpi) {
    SetVal("DPI", ValueOf("BDPI"));
    return;
  }
  bool valid = !dpi->empty() && dpi->size() <= 9;
  for (char c : *dpi) valid = valid && c >= '0' && c <= '9';
  if (!valid || std::atoi(dpi->c_str()) == 0) {
    std::fprintf(stderr, "%s: invalid resolution `%s'.\n", progname.c_str(),
                 dpi->c_str());
    Terminate(1);
  }
}

void SetPkNames() {
  std::string pk_dest = SetVal("PKDEST", ValueOf("GY_PKNAME"));
  SetVal("PKDESTDIR", ValueOf("GY_PKDESTDIR"));
  SetVal("PKNAME", BaseName(pk_dest));
  SetVal("GFNAME", Expand("${NAME}.${DPI}gf"));
}

// Converts the GF file Metafont left, when there is one.
void ConvertGf(const std::string& gf_name, const std::string& pk_name) {
  if (!TestFile('r', gf_name)) return;
  ChildCommand gftopk = {{"gftopk", "./" + gf_name, pk_name}, ""};
  gftopk.text = CommandText(gftopk.argv);
  int status = RunWithoutDatabases(gftopk.argv);
  if (status == -1) {
    std::perror("gftopk");
    Terminate(1);
  }
  if (status != 0) {
    std::fprintf(stderr, "%s: `%s' failed.\n", progname.c_str(), gftopk.text.c_str());
    Terminate(1);
  }
}

// The generator command for NAME: a converter for a font of the PostScript
// map (whose PK then goes to the directories of the mode "modeless"),
// Metafont with a settled mode for any other.
ChildCommand GeneratorCommand() {
  std::string name = ValueOf("NAME");
  // The mode query runs while the map is searched: it needs only the mode.
  std::string mode = ValueOf("MODE");
  if (!mode.empty()) StartModeQuery(mode);
  if (std::optional<std::string> entry = FindMapEntry(name)) {
    DiscardModeQuery();
    SetVal("MODE", "modeless");
    return OutlineCommand(*entry);
  }
  SettleMode();
  return MetafontCommand(ValueOf("MODE"), ValueOf("MAG"), name);
}

}  // namespace

void GlyfoPk(std::vector<std::string>& argv) {
  SetVal("NAME", argv[1]);
  if (argv.size() == 3) ReadRedirect(argv[2]);
  QuietStdio();
  CheckFontName(argv[1], argv[1]);
  CheckResolution();
  if (kpse::Debug(512)) {
    std::fprintf(stderr,
                 "GlyfoPK:\n\tName: %s\n\tDpi: %s\n\tBdpi: %s\n\tMag: %s\n\tMode: "
                 "%s\n\tDest: %s\n",
                 ValueOf("NAME").c_str(), ValueOf("DPI").c_str(), ValueOf("BDPI").c_str(),
                 ValueOf("MAG").c_str(), ValueOf("MODE").c_str(),
                 ValueOf("DEST").c_str());
  }

  ChildCommand command = GeneratorCommand();
  NameFont(argv[1]);
  SetPkNames();
  std::string pk_dir = ValueOf("PKDESTDIR");
  std::string pk_name = ValueOf("PKNAME");
  std::string target = Expand("$PKDESTDIR/$PKNAME");
  if (UseExistingFile(target, pk_dir, pk_name)) return;
  MakeDestination(pk_dir);

  int status = RunShown(command);
  if (status != 0) GeneratorFailed(status, command.text);
  ConvertGf(ValueOf("GFNAME"), pk_name);
  // Converters name their output after the resolution; it takes the
  // destination's file name.
  std::string converter_output = Expand("$NAME.${DPI}pk");
  if (!TestFile('f', pk_name) && TestFile('f', converter_output)) {
    MoveFile(converter_output, pk_name);
  }
  if (!TestFile('s', pk_name)) {
    std::fprintf(stderr, "%s: `%s' failed to make %s.\n", progname.c_str(),
                 command.text.c_str(), pk_name.c_str());
    Terminate(1);
  }
  std::string installed = InstallFile(pk_name, pk_dir, pk_name, "pk");
  WriteResult(installed);
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               installed.c_str());
}

}  // namespace glyfo
