// The help texts of the nine commands.
#pragma once

#include <vector>

namespace glyfo {

// One list of lines per row of the program table.
const std::vector<std::vector<const char*>>& UsageTexts();

}  // namespace glyfo
