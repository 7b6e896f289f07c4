// The run's result: lines captured during the run, handed over only on success.
#pragma once

#include <string>

namespace glyfo {

// Creates the capture file at `path` (close-on-exec, so children never
// inherit it). False with errno set when it can't be created.
bool OpenCapture(const std::string& path);
// Writes one result line ("%s\n") into the capture file. False after a
// message when it can't be written completely (a full disk): the run must
// then fail, a cut path must never be handed over as a success.
bool WriteResult(const std::string& line);
// Sends the result to descriptor n instead of standard output.
void SetResultFd(int n);
// Copies the captured lines, without their line ends, to standard output or
// to the chosen descriptor, reading from the capture file's own descriptor.
// False when the chosen descriptor is not open (after a message) or a result
// line could not be written whole: the run must then fail.
bool HandOffResult();
// Closes the capture file.
void CloseCapture();

}  // namespace glyfo
