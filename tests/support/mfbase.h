// The Metafont part of the test installation: macro file, base and test fonts.
#pragma once

#include "support/testenv.h"

namespace glyfo::test {

// Called by the Installation constructor after the trees are laid out and
// before the databases are built: copies the Metafont macros and test fonts
// into the installation and dumps the base that `mf` loads there.
void PrepareMetafont(const Installation& inst);

}  // namespace glyfo::test
