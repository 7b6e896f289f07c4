// The ls-R listing of a tree.
#pragma once

#include <cstdio>
#include <string>

namespace glyfo {

// Writes the directory blocks of the tree at `start` to `out`.
void ListTree(const std::string& start, std::FILE* out);
// Sets the entry to leave out of the listing (directory as the walk spells
// it, and name), or clears it with two empty texts.
void SetExclusion(const std::string& dir, const std::string& name);
bool IsExcluded(const std::string& dir, const std::string& name);

}  // namespace glyfo
