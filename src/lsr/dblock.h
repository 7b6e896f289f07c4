// The write lock that serialises rebuilds and updates of one tree's ls-R.
#pragma once

#include <string>

#include "fs/fd.h"

namespace glyfo {

// Opens the ls-R in the open tree directory `dir_fd` for reading and
// writing, without following a link, and takes its exclusive lock. Only
// someone who may write the database can hold it, so a reader of the tree
// can't stop its updates. When a rebuild replaced the file while we waited,
// the new one is opened and locked instead. With `create`, a missing ls-R
// is made holding only the `magic` line, so that a rebuild of a new tree
// is serialised like any other.
// Returns the locked descriptor (the lock goes when it is closed). When the
// database can't be opened (no permission, none there and no `create`) the
// Fd is invalid and errno tells why. When the ls-R is a link or not a
// regular file, when the file system refuses the lock, or when the wait set
// by GY_LOCK_WAIT (seconds, 60 by default) runs out, the Fd is invalid and
// *failed is set after a message (`db` and `tree` name them): the run must
// then fail.
Fd LockDatabase(int dir_fd, const std::string& db, const std::string& tree, bool* failed);

}  // namespace glyfo
