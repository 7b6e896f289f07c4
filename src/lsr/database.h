// Rebuilding and updating ls-R filename databases.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

// Handler of glyfolsr; also called in-process with {"glyfolsr", tree}.
void RebuildDatabases(std::vector<std::string>& argv);
// Appends the entry FILE in DIR to the ls-R of the tree holding DIR and to
// kpathsea's loaded database. Fatal failures end the run with status 1.
void UpdateDatabase(std::string dir, std::string file);
// Handler of glyfoupd.
void GlyfoUpd(std::vector<std::string>& argv);

}  // namespace glyfo
