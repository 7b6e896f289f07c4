// The directory commands glyfodir and glyformd.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

void GlyfoDir(std::vector<std::string>& argv);
void GlyfoRmd(std::vector<std::string>& argv);

}  // namespace glyfo
