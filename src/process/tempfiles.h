// Our temporary files outside the work directory, removed when the run ends.
#pragma once

#include <string>

namespace glyfo {

// Registers an absolute path; Terminate removes the files still registered.
void TrackTempFile(const std::string& path);
// Forgets a path (the file was renamed or removed by its owner).
void UntrackTempFile(const std::string& path);
// Removes every registered file and forgets them all.
void RemoveTrackedTempFiles();

}  // namespace glyfo
