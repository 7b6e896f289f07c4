// The PK maker: a PK font from Metafont and gftopk, or from a PostScript outline.
#include <cstdio>

#include "base/kpse.h"
#include "base/paths.h"
#include "child/command.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "fontgen/psmap.h"
#include "fs/filetest.h"
#include "fs/move.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "process/result.h"
#include "settings/expand.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Converts the GF file Metafont left, when there is one. False after a
// message when gftopk fails.
bool ConvertGf(const std::string& gf_name, const std::string& pk_name) {
  if (!TestFile('r', gf_name)) return true;
  ChildCommand gftopk = GfToPkCommand(gf_name, pk_name);
  int status = RunGfToPk(gftopk);
  if (status == 0) return true;
  if (status != -1) {
    std::fprintf(stderr, "%s: `%s' failed.\n", progname.c_str(), gftopk.text.c_str());
  }
  return false;
}

// The magnification Metafont gets: MAG, or without one the ratio of the
// resolution to the mode's base resolution as text (720/600), so that a run
// by hand with --dpi alone makes the font at that resolution.
std::string Magnification() {
  std::string mag = ValueOf("MAG");
  return mag.empty() ? ValueOf("DPI") + "/" + ValueOf("BDPI") : mag;
}

// The generator command for NAME: a converter for a font of the PostScript
// map (whose PK then goes to the directories of the mode "modeless"),
// Metafont with a settled mode for any other. nullopt after a message.
std::optional<ChildCommand> GeneratorCommand() {
  std::string name = ValueOf("NAME");
  // The mode query runs while the map is searched: it needs only the mode.
  std::string mode = ValueOf("MODE");
  if (!mode.empty()) StartModeQuery(mode);
  bool failed = false;
  if (std::optional<std::string> entry = FindMapEntry(name, &failed)) {
    DiscardModeQuery();
    SetVal("MODE", "modeless");
    return OutlineCommand(*entry);
  }
  if (failed || !SettleMode()) return std::nullopt;
  return MetafontCommand(ValueOf("MODE"), Magnification(), name);
}

}  // namespace

bool GeneratePk(const std::string& name) {
  if (kpse::Debug(512)) {
    std::fprintf(stderr,
                 "GlyfoPK:\n\tName: %s\n\tDpi: %s\n\tBdpi: %s\n\tMag: %s\n\tMode: "
                 "%s\n\tDest: %s\n",
                 ValueOf("NAME").c_str(), ValueOf("DPI").c_str(), ValueOf("BDPI").c_str(),
                 ValueOf("MAG").c_str(), ValueOf("MODE").c_str(),
                 ValueOf("DEST").c_str());
  }
  // Checked before any child starts, the mode query included.
  if (!CheckMetafontValues(ValueOf("MODE"), Magnification())) return false;

  std::optional<ChildCommand> generator = GeneratorCommand();
  if (!generator) return false;
  const ChildCommand& command = *generator;
  FontNames names = NameFont(name);
  std::string pk_dir = names.pk_dir;
  std::string pk_name = BaseName(names.pk_path);
  std::string gf_name = Expand("${NAME}.${DPI}gf");
  ExistingFile existing =
      UseExistingFile(pk_dir + "/" + pk_name, pk_dir, pk_name, FontKind::kPk);
  if (existing == ExistingFile::kUsed || existing == ExistingFile::kFailed)
    return existing == ExistingFile::kUsed;
  std::optional<std::string> dest = MakeDestination(pk_dir, true);
  if (!dest) return false;
  pk_dir = *dest;

  int status = RunShown(command);
  if (status != 0 && GeneratorFailed(status, command)) return false;
  if (!ConvertGf(gf_name, pk_name)) return false;
  // Converters name their output after the resolution; it takes the
  // destination's file name.
  std::string converter_output = Expand("$NAME.${DPI}pk");
  if (!TestFile('f', pk_name) && TestFile('f', converter_output)) {
    MoveFile(converter_output, pk_name);
  }
  if (!TestFile('s', pk_name)) {
    std::fprintf(stderr, "%s: `%s' failed to make %s.\n", progname.c_str(),
                 command.text.c_str(), pk_name.c_str());
    return false;
  }
  std::optional<std::string> installed = InstallFile(
      pk_name, pk_dir, pk_name, FontKind::kPk, existing == ExistingFile::kDamaged);
  if (!installed || !WriteResult(*installed)) return false;
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               installed->c_str());
  return true;
}

}  // namespace glyfo
