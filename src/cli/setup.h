// The run set-up: work directory, capture file, configuration, defaults.
#pragma once

#include <string>

namespace glyfo {

// Prepares the run: the private work directory (removed when the run ends),
// the capture file in it, the start directory in KPSE_DOT, glyfo.cnf, the
// defaults and the variables exported to children. Ends the process on
// failure.
void RunSetUp();
// The run's private work directory; empty before the set-up.
const std::string& WorkDir();

}  // namespace glyfo
