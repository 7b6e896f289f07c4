// Rebuilding and updating ls-R filename databases.
#pragma once

#include <string>
#include <vector>

#include "fs/fd.h"

namespace glyfo {

// The first line of every ls-R we write, and the older one we still accept
// when appending.
inline constexpr char kLsRMagic[] =
    "% ls-R -- filename database for kpathsea; do not change this line.";
inline constexpr char kOldLsRMagic[] =
    "% ls-R -- maintained by Fabrikonls-R; do not change this line.";

// Rebuilds the ls-R of every tree of the path lists `lists` (a leading "!!"
// dropped, empty elements skipped, relative ones taken from the start
// directory); trees that can't be rebuilt are skipped with a message.
// Says "Done." when standard output is a terminal. False after a message
// when a rebuild failed; the trees after it are left alone then.
bool RebuildTrees(const std::vector<std::string>& lists);
// Appends the entry FILE in DIR to the ls-R of the tree holding DIR and to
// kpathsea's loaded database; nothing when no tree holds DIR. False after a
// message when DIR or FILE is missing or the database can't take the entry.
bool UpdateDatabase(std::string dir, std::string file);
// Takes the write lock of the tree that holds the directory `dir` (the lock
// every rebuild and update of the tree takes), giving the tree its first
// database when it has none. Held until the descriptor closes. An invalid
// Fd when `dir` lies in no tree of the ls-R search path or the tree can't be
// locked; `*failed` is set when a message was written.
Fd LockTreeOf(const std::string& dir, bool* failed);

}  // namespace glyfo
