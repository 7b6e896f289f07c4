// Placeholder until moving and copying land.
#include "fileutil/move.h"

namespace glyfo {

int MoveFile(const std::string&, const std::string&) { return 0; }
int CopyFile(const std::string&, const std::string&) { return 0; }

}  // namespace glyfo
