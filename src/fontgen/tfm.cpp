// glyfotfm: a TFM file from one Metafont run, with the PK file it also made.
#include <cstdio>

#include "driver/program.h"
#include "driver/setup.h"
#include "driver/terminate.h"
#include "fileutil/filetest.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "naming/naming.h"
#include "stackenv/command.h"
#include "variables/expand.h"
#include "variables/kpse.h"
#include "variables/paths.h"
#include "variables/variables.h"

namespace glyfo {

namespace {

// Sets the variables the TFM maker works with from NameFont's results.
void SetTfmNames() {
  SetVal("PKDESTDIR", ValueOf("GY_PKDESTDIR"));
  SetVal("TFMDESTDIR", ValueOf("GY_TFMDESTDIR"));
  SetVal("PKNAME", BaseName(ValueOf("GY_PKNAME")));
  SetVal("TFMNAME", ValueOf("NAME") + ".tfm");
  SetVal("GFNAME", ValueOf("NAME") + "." + ValueOf("DPI") + "gf");
}

// Converts the GF file that the Metafont run left, when there is one and
// its PK file is not installed yet, and installs the PK without a result.
void MakeByProductPk() {
  std::string gf_name = ValueOf("GFNAME");
  std::string pk_dir = ValueOf("PKDESTDIR");
  std::string pk_name = ValueOf("PKNAME");
  if (!TestFile('r', gf_name)) return;
  if (TestFile('f', ConcatPaths(pk_dir, pk_name))) return;
  ChildCommand gftopk = {{"gftopk", "./" + gf_name, pk_name}, ""};
  gftopk.text = CommandText(gftopk.argv);
  if (kpse::Debug(512)) std::fprintf(stderr, "Running: %s\n", gftopk.text.c_str());
  int status = RunWithoutDatabases(gftopk.argv);
  if (status == -1) {
    std::perror("gftopk");
    Terminate(1);
  }
  if (status != 0) {
    std::fprintf(stderr, "%s: gftopk failed to make %s.\n", progname.c_str(),
                 pk_name.c_str());
    Terminate(1);
  }
  MakeDirs(pk_dir);
  InstallFile(pk_name, pk_dir, pk_name, "pk");
}

}  // namespace

void GlyfoTfm(std::vector<std::string>& argv) {
  std::string dest = ValueOf("DEST");
  QuietStdio();
  MakeTfm(argv[1], dest);
}

void MakeTfm(const std::string& font, const std::string& dest) {
  std::string path = font;
  std::string name = StripSuffix(path, ".tfm");
  CheckFontName(name, font);
  SetVal("NAME", name);
  SetVal("MAG", "1");
  SetVal("DEST", dest);
  SetVal("DPI", ValueOf("BDPI"));
  NameFont(name);
  SetTfmNames();

  std::string target = Expand("$TFMDESTDIR/$TFMNAME");
  std::string tfm_dir = ValueOf("TFMDESTDIR");
  std::string tfm_name = ValueOf("TFMNAME");
  if (UseExistingFile(target, tfm_dir, tfm_name)) return;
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
  MakeByProductPk();
}

}  // namespace glyfo
