// The file-creation mask the caller started the run with.
#include "process/umask.h"

#include <sys/stat.h>

namespace glyfo {

namespace {

// Set once by RecordCallerUmask (the run set-up); read by the child
// starter and the file copy.
bool recorded = false;
mode_t caller_mask = 0;

// umask can only be read by setting it: the old value goes straight back.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void RecordCallerUmask() {
  if (recorded) return;
  caller_mask = CurrentUmask();
  recorded = true;
}

mode_t CallerUmask() {
  return recorded ? caller_mask : CurrentUmask();
}

}  // namespace glyfo
