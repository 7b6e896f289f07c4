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
};

// Writes the directory blocks of the tree at `start` to `out`: for each
// directory an empty line, its header ("./:" for a start of ".") and one line
// per entry, blocks in depth-first order, entries in directory-read order.
// Names are lower-cased when the file system is not case-sensitive. Links are
// followed, except into a directory already on the current path (a warning
// on standard error). An unreadable directory gets its header and a message
// on standard error. Write errors are left in `out` for the caller to check.
// `excluded_names` are left out of the top directory's block. Links are
// entered only when root, the running user or the owner of `start` owns
// them; other links are listed by name only.
void ListTree(const std::string& start, std::FILE* out,
              const std::vector<std::string>& excluded_names = {});
// ListTree with the folding decided by the caller.
void WriteListing(const std::string& start, std::FILE* out,
                  const ListingOptions& options);

}  // namespace glyfo
