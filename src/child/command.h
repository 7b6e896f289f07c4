// Child commands: quiet standard streams, and running a program without a shell.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

// Standard input from /dev/null, standard output joined to standard error,
// as one REDIRECT entry that Terminate unwinds.
void QuietStdio();
// Runs argv[0] (looked up on PATH) with argv in the current directory and
// descriptors, and waits. Returns 0 on success, -1 when it cannot be started
// (errno set), any other value when it failed. A signal to us or a child
// killed by SIGINT, SIGHUP or SIGTERM ends the run with status 3.
int RunCommand(const std::vector<std::string>& argv);
// Same, with the child's standard output read into `output`.
int RunCommandCapture(const std::vector<std::string>& argv, std::string* output);
// The words joined by blanks, for messages.
std::string CommandText(const std::vector<std::string>& argv);

}  // namespace glyfo
