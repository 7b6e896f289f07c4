// Font generation: Metafont sources, TFM and PK files.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

void GlyfoMf(std::vector<std::string>& argv);
void GlyfoTfm(std::vector<std::string>& argv);
void GlyfoTex(std::vector<std::string>& argv);
void GlyfoPk(std::vector<std::string>& argv);

void MakeMfSource(const std::string& font);
void MakeTfm(const std::string& font, const std::string& dest);
// 1 when every error line of the Metafont log is a "! Strange path" error.
int StrangePathsOnly(const std::string& log_path);
// What a generator's non-zero status means; returns only when the run goes on.
void GeneratorFailed(int status, const std::string& command_text);
// Starts asking Metafont for the resolution of `mode` and returns at once,
// so that the query runs while the caller goes on; ModeResolution collects
// it. Metafont is handed its base by path and loads no database.
void StartModeQuery(const std::string& mode);
// Stops a query started ahead that is not needed after all.
void DiscardModeQuery();
// The resolution Metafont reports for `mode`, 0 when none: the query started
// ahead for `mode`, or one run now. What it wrote on standard error is
// passed on now, followed by our own messages about it.
int ModeResolution(const std::string& mode);
// Leaves a usable mode in MODE or ends the run.
void SettleMode();

}  // namespace glyfo
