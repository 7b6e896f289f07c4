// The run's result: lines captured during the run, handed over only on success.
#pragma once

#include <string>

namespace glyfo {

// The capture file's name in the work directory.
inline constexpr char kCaptureName[] = "astdout";

// Creates the capture file at `path` (close-on-exec, so children never
// inherit it) and holds a write lock on it for the rest of the run: a later
// run that can take that lock knows that this run is gone. False with errno
// set when it can't be created.
bool OpenCapture(const std::string& path);
// Writes one result line ("%s\n") into the capture file. False after a
// message when it can't be written completely (a full disk): the run must
// then fail, a cut path must never be handed over as a success.
bool WriteResult(const std::string& line);
// Sends the result to descriptor n instead of standard output.
void SetResultFd(int n);
// Copies the captured lines, without their line ends, to standard output or
// to the chosen descriptor, reading from the capture file's own descriptor.
// False after a message when the chosen descriptor is not open or the result
// could not be written whole (a reader that went away: EPIPE): the run must
// then fail.
bool HandOffResult();
// Closes the capture file.
void CloseCapture();

}  // namespace glyfo
