// The run set-up: signals, work directory, capture file, configuration, defaults.
#pragma once

#include <cstdio>
#include <string>

namespace glyfo {

// Path of the run's private work directory; empty before the set-up.
// Set by RunSetUp, removed by Terminate.
extern std::string work_dir;
// The capture file that receives the result lines; opened by RunSetUp,
// closed by Terminate.
extern std::FILE* capture_file;
// A descriptor of the same capture file, open for reading; opened by
// RunSetUp, read and closed by the hand-off in Terminate (-1 before).
extern int capture_fd;

// Prepares the run; ends the process on failure.
void RunSetUp();
// 1 when `word` is one of the colon-separated words of GY_FEATURES.
int HasFeature(const std::string& word);
// Writes one result line ("%s\n") into the capture file.
void WriteResult(const std::string& line);

}  // namespace glyfo
