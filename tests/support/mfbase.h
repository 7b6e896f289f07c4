// The Metafont part of the test installation: macro file, base and test fonts.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace glyfo::test {

// Called by the Installation constructor after the trees are laid out and
// before the databases are built: copies the Metafont macros and test fonts
// into the installation and dumps the base that `mf` loads there.
void PrepareMetafont(const Installation& inst);

}  // namespace glyfo::test

namespace glyfo::test {

// What pktype says about `pk_path`, with its status.
RunResult PkType(const std::string& pk_path);
// What tftopl says about `tfm_path`, with its status.
RunResult TfToPl(const std::string& tfm_path);
// Writes an executable shell script `name` into `dir`: a stand-in program.
void WriteStandIn(const std::string& dir, const std::string& name,
                  const std::string& body);
// The smallest whole PK file: a preamble with an empty comment, then the
// postamble.
std::string MinimalPk();
// Every regular file and link below `dir`, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& dir);

}  // namespace glyfo::test

namespace glyfo::test {

// Fills the empty trees of `inst` with one small file each, so that kpathsea
// warns about no empty ls-R and standard error holds only our messages.
void FillEmptyTrees(Installation& inst);

}  // namespace glyfo::test
