// Putting a finished file under its final name in a shared directory in one
// step, with its data synced and its mode set before the name appears.
#pragma once

#include <sys/types.h>

#include <string>

namespace glyfo {

class DirectorySyncs;

enum class Published {
  kDone,
  kNameTaken,   // the final name exists and was left alone
  kFailed,      // after one message on standard error
  kNoSafeStep,  // kNeverReplace only: the file system can't take a name
                // without a chance of replacing (see kCheckedRename)
};

// How the final name is taken.
enum class PublishMode {
  // Never replaces: a rename that fails when the name exists, or a hard link.
  kNeverReplace,
  // Replaces a file of that name in one rename (a driver source made anew, a
  // damaged font made again).
  kReplace,
  // For file systems that offer neither a no-replace rename nor hard links
  // (kNoSafeStep): the caller holds the lock that every run of ours takes
  // before installing there, so a name found free is taken by a rename.
  kCheckedRename,
};

// Moves the file `work_file` (a path in the run's private work directory)
// into the open directory `dest_fd` as `name`. Its data is synced first
// (whoever wrote it), the permission bits `mode` are set on its descriptor,
// and the name is taken as `how` says. Within one file system this is a
// single rename between descriptors; across file systems the bytes go into
// an unnamed file in the destination that is then linked in, or, where the
// file system has no unnamed files, into a temporary of ours beside it, and
// the final name is checked to be the file written before success is
// reported. On kDone the destination is added to `syncs`, which the caller
// syncs before it reports success. `dest_label` names the directory in
// messages. On anything but kDone our file stays in the work directory.
Published PublishFile(const std::string& work_file, int dest_fd,
                      const std::string& dest_label, const std::string& name, mode_t mode,
                      PublishMode how, DirectorySyncs* syncs);

// True when `name` in `dir_fd` is, without following a link, the file open
// on `fd`.
bool NameIsFile(int dir_fd, const std::string& name, int fd);

// Gives the unnamed file `fd` (O_TMPFILE) the name `name` in `dir_fd`; -1
// with errno (EEXIST when the name is taken), 0 on success.
int LinkUnnamed(int fd, int dir_fd, const std::string& name);

// Whether an error of a no-replace rename or of a hard link means that the
// file system does not offer it (rather than a real failure).
bool IsUnsupported(int error);

}  // namespace glyfo
