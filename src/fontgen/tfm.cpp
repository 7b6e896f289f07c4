// The TFM maker: a TFM file from one Metafont run, with the PK file it also made.
#include <cstdio>

#include "base/kpse.h"
#include "base/paths.h"
#include "child/command.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "fs/filetest.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "process/result.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Converts the GF file that the Metafont run left, when there is one and
// its PK file is not installed yet, and installs the PK without a result.
// False after a message when that fails.
bool MakeByProductPk(const std::string& gf_name, const std::string& pk_dir,
                     const std::string& pk_name) {
  // Without a readable GF file there is nothing to convert, and that counts as success.
  if (!TestFile('r', gf_name)) return true;
  std::string existing = ConcatPaths(pk_dir, pk_name);
  // A regular file that is not a whole PK font counts as damaged: it is reported, rebuilt below,
  // and the flag is passed on to InstallFile.
  bool damaged = TestFile('f', existing) && !IsWholeFont(existing, FontKind::kPk);
  if (TestFile('f', existing) && !damaged) return true;
  if (damaged) ReportDamaged(existing);
  ChildCommand gftopk = GfToPkCommand(gf_name, pk_name);
  if (kpse::Debug(512)) std::fprintf(stderr, "Running: %s\n", gftopk.text.c_str());
  int status = RunGfToPk(gftopk);
  if (status != 0) {
    // A status of -1 gets no message here; any other nonzero status prints one.
    if (status != -1) {
      std::fprintf(stderr, "%s: gftopk failed to make %s.\n", progname.c_str(),
                   pk_name.c_str());
    }
    return false;
  }
  // The PK goes into the directory that MakeDestination yields for pk_dir; no directory gives
  // false.
  std::optional<std::string> dir = MakeDestination(pk_dir, true);
  return dir && InstallFile(pk_name, *dir, pk_name, FontKind::kPk, damaged).has_value();
}

}  // namespace

// Reuses a usable existing TFM, or else runs Metafont at magnification 1, installs the TFM it
// left, writes the result and then converts the GF by-product.
bool MakeTfm(const std::string& font, const std::string& dest) {
  std::string path = font;
  std::string name = StripSuffix(path, ".tfm");
  if (!CheckFontName(name, font) || !CheckMetafontValues(ValueOf("MODE"), "1"))
    return false;
  SetVal("NAME", name);
  SetVal("MAG", "1");
  SetVal("DEST", dest);
  // The DPI is the base resolution, so the by-product below is named from it: cmr10 at a BDPI of
  // 600 gives cmr10.600gf.
  SetVal("DPI", ValueOf("BDPI"));
  FontNames names = NameFont(name);

  std::string tfm_dir = names.tfm_dir;
  std::string tfm_name = name + ".tfm";
  ExistingFile existing =
      UseExistingFile(tfm_dir + "/" + tfm_name, tfm_dir, tfm_name, FontKind::kTfm);
  // kUsed ends in success and kFailed in failure; any other outcome regenerates, with kDamaged
  // handed on to InstallFile.
  if (existing == ExistingFile::kUsed || existing == ExistingFile::kFailed)
    return existing == ExistingFile::kUsed;
  std::optional<std::string> made = MakeDestination(tfm_dir, true);
  if (!made) return false;
  tfm_dir = *made;

  ChildCommand mf = MetafontCommand(ValueOf("MODE"), ValueOf("MAG"), name);
  int status = RunShown(mf);
  // A nonzero status stops here only when GeneratorFailed says so; otherwise the TFM test below
  // decides.
  if (status != 0 && GeneratorFailed(status, mf)) return false;
  if (!TestFile('r', tfm_name)) {
    std::fprintf(stderr, "%s: `%s' failed to make %s.\n", progname.c_str(),
                 mf.text.c_str(), tfm_name.c_str());
    return false;
  }
  std::optional<std::string> installed = InstallFile(
      tfm_name, tfm_dir, tfm_name, FontKind::kTfm, existing == ExistingFile::kDamaged);
  if (!installed || !WriteResult(*installed)) return false;
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               installed->c_str());
  // The PK step comes last; its failure makes the result false although the TFM is already
  // installed and reported.
  return MakeByProductPk(name + "." + ValueOf("DPI") + "gf", names.pk_dir,
                         BaseName(names.pk_path));
}

}  // namespace glyfo
