// The name messages start with.
#include "process/progname.h"

namespace glyfo {

std::string progname;

}  // namespace glyfo
