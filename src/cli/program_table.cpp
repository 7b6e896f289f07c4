// The program table: one row per command.
#include "cli/program_table.h"

#include "base/ascii.h"

namespace glyfo {

namespace {

// One row per command name. The counts include the command name, so glyfomf's 2..2 means exactly
// one FONT operand and glyfolsr's minimum of 1 allows no DIRS at all. Only glyfopk acts on the
// resolution options, and only glyfopk and glyfotfm act on --destdir. Rows with searches_files
// false make Main read the configuration without the ls-R databases. usage_head is a printf format
// whose %s receives the command name.
const ProgramEntry program_table[] = {
    {"glyfopk", 2, 4, kResolutionOptions | kDestdirOption, true, GlyfoPk,
     "Usage: %s [OPTION] NAME [REDIRECT],\n",
     "Create a PK font.\n\n"
     "--dpi DPI           use resolution DPI.\n"
     "--bdpi BDPI         use base resolution BDPI.\n"
     "--mag MAG           use magnificiation MAG.\n"
     "--mfmode MODE       use MODE as the METAFONT mode.\n"
     "--destdir DESTDIR   write fonts in DESTDIR.\n\n"
     "Try to create a PK file for NAME at resolution DPI, with an assumed\n"
     "device base resolution of BDPI, and a Metafont `mag' of MAG. Use MODE\n"
     "for the METAFONT mode.  Use DESTDIR for the root of where to install\n"
     "into, either the absolute directory name to use (if it starts with a\n"
     "/) or relative to the default DESTDIR (if not). REDIRECT, if supplied,\n"
     "is a string of the form '>&n', where n is the number of the file\n"
     "descriptor which is to receive, instead of stdout, the name of the\n"
     "newly created pk file.\n"},
    {"glyfotfm", 2, 2, kDestdirOption, true, GlyfoTfm,
     "Usage: %s [--destdir DESTDIR] FONT.\n\n",
     "Makes a TFM file for FONT, if possible. Use DESTDIR for the root of where\n"
     "to install into, either the absolute directory name to use (if it starts\n"
     "with a /) or relative to the default DESTDIR (if not).\n"},
    {"glyfotex", 4, 6, kNoOptions, false, GlyfoTex, "Usage: %s A B C [D [E]]\n\n",
     "Does nothing and succeeds: the name under which TeX programs ask for\n"
     "a TeX source file that cannot be generated.\n"},
    {"glyfomf", 2, 2, kNoOptions, true, GlyfoMf, "Usage : %s FONT.\n\n",
     "Makes the Metafont source file for FONT, if possible. For example,\n"
     "`ecr12' or `cmr11'.\n"},
    {"glyfolsr", 1, 255, kNoOptions, false, GlyfoLsr, "Usage: %s [DIRS ...]\n\n",
     "Rebuild all necessary ls-R filename databases completely. If one or\n"
     "more arguments DIRS are given, these are used as texmf directories to\n"
     "build ls-R for. Else all directories in the search path for ls-R files\n"
     "($TEXMFDBS) are used.\n"},
    {"glyfoupd", 3, 3, kNoOptions, false, GlyfoUpd, "Usage : %s DIR FILE.\n",
     "  Update the ls-R file with an entry for FILE in DIR.\n"},
    {"glyfodir", 2, 255, kNoOptions, false, GlyfoDir, "Usage : %s DIRS...\n",
     "  Create each DIR, including any missing leading directories.\n"},
    {"glyformd", 2, 255, kNoOptions, false, GlyfoRmd, "Usage : %s DIRS ...\n",
     "  Recursively remove each DIR.\n"},
    {"glyfonam", 2, 5, kNoOptions, true, GlyfoNam,
     "Usage : %s NAME [DPI MODE] [DESTDIR].\n",
     "  Output the PK, TFM and MF names for a font NAME.\n"},
};

}  // namespace

// Main passes kpse::ProgramName(), the name the binary was started under, so a renamed copy
// selects its command by that name alone.
const ProgramEntry* FindProgram(const std::string& name) {
  // The scan is linear in table order, and the first match wins; the nine names are distinct, so
  // the row order does not change the result.
  for (const ProgramEntry& entry : program_table) {
    if (EqualNoCase(entry.command_name, name)) return &entry;
  }
  // No row matches, for example a binary copied to another name; Main then reports the bad copy
  // and returns 1 before any set-up.
  return nullptr;
}

}  // namespace glyfo
