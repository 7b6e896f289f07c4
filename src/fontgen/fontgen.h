// Font generation: Metafont sources, TFM and PK files.
#pragma once

#include <string>

namespace glyfo {

// The makers return true when the file was made or found already made and
// is the result; false after the failure was reported on standard error.
//
// Writes the Metafont driver source of `font` (a family font of the ec, tc,
// dc, wn or "b-" kind) into its destination.
bool MakeMfSource(const std::string& font);
// Makes the TFM file of `font` with one Metafont run (installing the PK file
// that run also made); `dest` is the --destdir value.
bool MakeTfm(const std::string& font, const std::string& dest);
// Makes the PK file of NAME at DPI, by a converter for a font of the
// PostScript map and by Metafont and gftopk otherwise. NAME and DPI are
// checked by the caller.
bool GeneratePk(const std::string& name);
// 1 when every error line of the Metafont log is a "! Strange path" error.
int StrangePathsOnly(const std::string& log_path);
// Starts asking Metafont for the resolution of `mode` and returns at once,
// so that the query runs while the caller goes on; ModeResolution collects
// it. Metafont is handed its base by path and loads no database.
void StartModeQuery(const std::string& mode);
// Stops a query started ahead that is not needed after all.
void DiscardModeQuery();
// The resolution Metafont reports for `mode`, 0 when none: the query started
// ahead for `mode`, or one run now. What it wrote on standard error is
// passed on now, followed by our own messages about it. A query that fails
// is reported with its status; what it printed still counts.
int ModeResolution(const std::string& mode);
// Leaves a usable mode in MODE; false after a message when there is none.
bool SettleMode();

}  // namespace glyfo
