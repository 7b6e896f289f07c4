// The program table: one row per command, carrying everything the entry
// needs to know about it.
#pragma once

#include <string>

#include "commands/commands.h"

namespace glyfo {

// The options a command acts on. Every command accepts every option; the
// others are parsed and ignored.
enum OptionSet : unsigned {
  kNoOptions = 0,
  kResolutionOptions = 1,  // --dpi, --bdpi, --mag, --mfmode
  kDestdirOption = 2,      // --destdir
};

struct ProgramEntry {
  const char* command_name;  // canonical name, lower case
  int min_args;              // least argument count, command name included
  int max_args;              // greatest argument count, command name included
  unsigned options;          // OptionSet bits it acts on
  // Whether it looks files up through kpathsea; the others start without
  // loading the ls-R databases.
  bool searches_files;
  int (*handler)(const Operands& argv);
  const char* usage_head;  // format taking the command's name
  const char* usage_body;  // printed as it stands
};

// The row whose name matches `name` without regard to case, or null.
const ProgramEntry* FindProgram(const std::string& name);

}  // namespace glyfo
