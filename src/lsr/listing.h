// The ls-R listing of a tree.
#pragma once

#include <cstdio>
#include <string>

namespace glyfo {

// Writes the directory blocks of the tree at `start` to `out`: for each
// directory an empty line, its header ("./:" for a start of ".") and one line
// per entry, blocks in depth-first order, entries in directory-read order.
// Names are lower-cased when the file system is not case-sensitive. Links are
// followed, except into a directory already on the current path (a warning
// on standard error). An unreadable directory gets its header and a message
// on standard error. Write errors are left in `out` for the caller to check.
void ListTree(const std::string& start, std::FILE* out);
// ListTree with the folding decided by the caller: `lower_case` true writes
// every header and name with the letters A to Z lowered.
void WriteListing(const std::string& start, std::FILE* out, bool lower_case);
// Writes `name` to `stream` without a newline, lowered (A to Z only) while a
// listing for a file system that ignores case is being written.
void PrintName(const std::string& name, std::FILE* stream);
// Sets the entry to leave out of the listing (directory as the walk spells
// it, and name, and optionally a second name there), or clears it with two
// empty texts.
void SetExclusion(const std::string& dir, const std::string& name,
                  const std::string& also = "");
// True when an exclusion is set and matches, both compared without case.
bool IsExcluded(const std::string& dir, const std::string& name);

}  // namespace glyfo
