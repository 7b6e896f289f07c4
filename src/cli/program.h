// The program entry: from argv to the command's handler and Terminate.
#pragma once

#include <string>
#include <vector>

#include "cli/program_table.h"

namespace glyfo {

// The program entry: does the whole run and never returns except with the
// status of a failure before the run set-up.
int Main(int argc, char** argv);
// Parses the options into variables (those `entry` acts on), compacts the
// operands into argv, checks their number and runs the set-up. Exits on
// any failure; --help and --version exit with status 0.
void ParseArguments(std::vector<std::string>& argv, const ProgramEntry& entry);
// Writes the version lines and the usage text of `entry` on standard error.
void PrintUsage(const ProgramEntry& entry);

}  // namespace glyfo
