// The PostScript font map: finding a font's entry and the converter command
// that renders it from its outline.
#pragma once

#include <optional>
#include <string>

#include "fontgen/generator.h"

namespace glyfo {

// The entry line of `name` in the map named by PSMAPFILE (default: the
// psfonts.map that kpathsea finds), or nullopt when there is no map file
// (after a message) or no entry. The name is matched literally, followed by
// a blank, a tab or the end of the line. A map that can't be opened sets
// *failed after a message.
std::optional<std::string> FindMapEntry(const std::string& name, bool* failed);
// The converter command for a font with the map entry `entry`, by the
// setting ps_to_pk: ps2pk with the entry's slant, extend, encoding and font
// file (the outline found through kpathsea when the entry names none, and
// gsftopk when none is found), or the configured converter.
ChildCommand OutlineCommand(const std::string& entry);

}  // namespace glyfo
