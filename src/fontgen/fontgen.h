// Font generation: Metafont sources, TFM and PK files.
#pragma once

#include <string>

namespace glyfo {

// Writes the Metafont driver source of `font` (a family font of the ec, tc,
// dc, wn or "b-" kind) into its destination and makes it the result.
void MakeMfSource(const std::string& font);
// Makes the TFM file of `font` with one Metafont run (installing the PK file
// that run also made) and makes it the result; `dest` is the --destdir value.
void MakeTfm(const std::string& font, const std::string& dest);
// Makes the PK file of NAME at DPI, by a converter for a font of the
// PostScript map and by Metafont and gftopk otherwise, and makes it the
// result. NAME and DPI are checked by the caller.
void MakePk(const std::string& name);
// 1 when every error line of the Metafont log is a "! Strange path" error.
int StrangePathsOnly(const std::string& log_path);
// What a generator's non-zero status means; returns only when the run goes on.
void GeneratorFailed(int status, const std::string& command_text);
// The resolution Metafont reports for `mode`, 0 when none.
int ModeResolution(const std::string& mode);
// Leaves a usable mode in MODE or ends the run.
void SettleMode();

}  // namespace glyfo
