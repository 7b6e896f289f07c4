// The program table, the entry and the option parser.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

// A command's work: argv[0] is the invocation name, then the operands.
using Handler = void (*)(std::vector<std::string>& argv);

struct ProgramEntry {
  const char* command_name;  // canonical name, lower case
  int min_args;              // least argument count, command name included
  int max_args;              // greatest argument count, command name included
  Handler handler;
};

// Message prefix: argv[0] until the table is matched, then the command's name.
// Set by Main, read by every message.
extern std::string progname;
// Index of the matched row; -1 before matching. Set by Main.
extern int current_program;
// Exit status of the run; set to 0 before the handler, which may change it.
extern int run_status;

// The program entry: does the whole run and never returns except with the
// status of a failure before the run set-up.
int Main(int argc, char** argv);
// Parses the options into variables, compacts the operands into argv,
// checks their number and runs the set-up. Exits on any failure.
void ParseArguments(std::vector<std::string>& argv, const ProgramEntry& entry);
// Writes the version lines and the command's usage text on standard error.
void PrintUsage();

}  // namespace glyfo
