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
// The resolution Metafont reports for `mode`, 0 when none. A query that
// fails is reported with its status; what it printed still counts.
int ModeResolution(const std::string& mode);
// Leaves a usable mode in MODE or ends the run.
void SettleMode();

}  // namespace glyfo
