// The name messages start with.
#pragma once

#include <string>

namespace glyfo {

// Message prefix: argv[0] until the command is known, then the command's
// canonical name. Set by the entry, read by every message.
extern std::string progname;

}  // namespace glyfo
