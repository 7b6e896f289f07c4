// The configuration file glyfo.cnf: assignment lines and default lines.
#pragma once

#include <string>

namespace glyfo {

// Finds and reads glyfo.cnf; a missing or unreadable file is not reported.
void ReadConfig();
// Applies one line; 1 when it was an assignment or a default line, else 0
// after the "has not been parsed" warning.
int ParseConfigLine(const std::string& line);

}  // namespace glyfo
