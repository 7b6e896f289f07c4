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
// gsftopk when none is found), or the configured converter. nullopt after a
// message when the entry names an outline file that kpathsea can't find.
std::optional<ChildCommand> OutlineCommand(const std::string& entry);
// The ps2pk command for the entry `entry` rendered from the outline `file`:
// the entry's slant, extend and encoding, each an argument of its own.
ChildCommand Ps2pkCommand(const std::string& entry, const std::string& file);

}  // namespace glyfo
