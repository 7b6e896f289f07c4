// Putting a finished file under its final name in a shared directory in one
// step, with its mode set before the name appears.
#pragma once

#include <sys/types.h>

#include <string>

namespace glyfo {

enum class Published { kDone, kNameTaken, kFailed };

// Moves the file `work_file` (a path in the run's private work directory)
// into the open directory `dest_fd` as `name`, with the permission bits
// `mode` set on its descriptor first. Without `replace` an existing `name`
// is never replaced (kNameTaken; our file stays in the work directory).
// Within one file system this is a single rename between descriptors;
// across file systems the bytes go into an unnamed file in the destination
// that is then linked in; where the file system offers neither, into an
// exclusive temporary beside it, and the final name is checked to be the
// file written before success is reported. `dest_label` names the
// directory in messages. kFailed comes after one message on standard error.
Published PublishFile(const std::string& work_file, int dest_fd,
                      const std::string& dest_label, const std::string& name, mode_t mode,
                      bool replace);

// True when `name` in `dir_fd` is, without following a link, the file open
// on `fd`.
bool NameIsFile(int dir_fd, const std::string& name, int fd);

}  // namespace glyfo
