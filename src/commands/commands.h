// The nine commands: each takes its operands (argv[0] is the name it was
// started under) after the options were parsed and the run was set up, and
// returns the run's exit status. Failures they can't get over end the run
// where they happen.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

using Operands = std::vector<std::string>;

int GlyfoPk(const Operands& argv);
int GlyfoTfm(const Operands& argv);
int GlyfoTex(const Operands& argv);
int GlyfoMf(const Operands& argv);
int GlyfoLsr(const Operands& argv);
int GlyfoUpd(const Operands& argv);
int GlyfoDir(const Operands& argv);
int GlyfoRmd(const Operands& argv);
int GlyfoNam(const Operands& argv);

}  // namespace glyfo
