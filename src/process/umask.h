// The file-creation mask the caller started the run with.
#pragma once

#include <sys/types.h>

namespace glyfo {

// Records the mask in force now as the caller's. The set-up calls it before
// the run sets its own mask to 0; later calls change nothing.
void RecordCallerUmask();
// The caller's mask: child programs start with it, and files made for the
// caller (a failed run's log copied to the start directory) are created
// under it. The mask in force now when none was recorded.
mode_t CallerUmask();

}  // namespace glyfo
