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
#include "process/terminate.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Converts the GF file that the Metafont run left, when there is one and
// its PK file is not installed yet, and installs the PK without a result.
void MakeByProductPk(const std::string& gf_name, const std::string& pk_dir,
                     const std::string& pk_name) {
  if (!TestFile('r', gf_name)) return;
  if (TestFile('f', ConcatPaths(pk_dir, pk_name))) return;
  ChildCommand gftopk = GfToPkCommand(gf_name, pk_name);
  if (kpse::Debug(512)) std::fprintf(stderr, "Running: %s\n", gftopk.text.c_str());
  if (RunGfToPk(gftopk) != 0) {
    std::fprintf(stderr, "%s: gftopk failed to make %s.\n", progname.c_str(),
                 pk_name.c_str());
    Terminate(1);
  }
  std::string dir = pk_dir;
  MakeDirs(dir);
  InstallFile(pk_name, pk_dir, pk_name, "pk");
}

}  // namespace

void MakeTfm(const std::string& font, const std::string& dest) {
  std::string path = font;
  std::string name = StripSuffix(path, ".tfm");
  CheckFontName(name, font);
  SetVal("NAME", name);
  SetVal("MAG", "1");
  SetVal("DEST", dest);
  SetVal("DPI", ValueOf("BDPI"));
  NameFont(name);

  std::string tfm_dir = ValueOf("GY_TFMDESTDIR");
  std::string tfm_name = name + ".tfm";
  if (UseExistingFile(tfm_dir + "/" + tfm_name, tfm_dir, tfm_name)) return;
  MakeDestination(tfm_dir);

  ChildCommand mf = MetafontCommand(ValueOf("MODE"), ValueOf("MAG"), name);
  int status = RunShown(mf);
  if (status != 0) GeneratorFailed(status, mf.text);
  if (!TestFile('r', tfm_name)) {
    std::fprintf(stderr, "%s: `%s' failed to make %s.\n", progname.c_str(),
                 mf.text.c_str(), tfm_name.c_str());
    Terminate(1);
  }
  std::string installed = InstallFile(tfm_name, tfm_dir, tfm_name, "tf");
  WriteResult(installed);
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               installed.c_str());
  MakeByProductPk(name + "." + ValueOf("DPI") + "gf", ValueOf("GY_PKDESTDIR"),
                  BaseName(ValueOf("GY_PKNAME")));
}

}  // namespace glyfo
