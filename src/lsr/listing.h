// The ls-R listing of a tree.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace glyfo {

// How a listing is written.
struct ListingOptions {
  // Every header and name with the letters A to Z lowered (a file system
  // that ignores letter case).
  bool lower_case = false;
  // Names left out of the top directory's block, compared without regard to
  // case (the rebuild's own temporary file, and an ls-R it made only to hold
  // the tree's lock).
  std::vector<std::string> excluded_names;
  // Temporaries of ours (left out of every block in any case) that dead runs
  // left are removed on the way. Only for a listing made under the tree's
  // lock.
  bool remove_abandoned = false;
};

// Writes the directory blocks of the tree at `start` to `out`: for each
// directory an empty line, its header ("./:" for a start of ".") and one line
// per entry, blocks in depth-first order, entries in directory-read order.
// Names are lower-cased when the file system is not case-sensitive. Links are
// followed, except into a directory already on the current path (a warning
// on standard error). An unreadable directory gets its header and a message
// on standard error. Write errors are left in `out` for the caller to check.
// `excluded_names` are left out of the top directory's block, temporaries of
// ours out of every block. Links are entered only when root, the running
// user or the owner of `start` owns them; other links are listed by name
// only. With `remove_abandoned`, temporaries of ours that dead runs left are
// removed.
void ListTree(const std::string& start, std::FILE* out,
              const std::vector<std::string>& excluded_names = {},
              bool remove_abandoned = false);
// ListTree with the folding decided by the caller.
void WriteListing(const std::string& start, std::FILE* out,
                  const ListingOptions& options);

}  // namespace glyfo
