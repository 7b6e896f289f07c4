// Expansion of $NAME and ${NAME} references against the variable table.
#pragma once

#include <string>

namespace glyfo {

// `text` with every reference expanded (table, environment, texmf.cnf) and
// the "!!" markers at element starts removed. Malformed references warn on
// standard error and expand to nothing.
std::string Expand(const std::string& text);
// Reference expansion without the marker removal.
std::string ExpandReferences(const std::string& text);

}  // namespace glyfo
