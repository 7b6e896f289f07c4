// The stack of directory changes and descriptor redirections that Terminate unwinds.
// Its operations end the run (status 1) when they fail: a process that can't
// get back to a known directory or descriptor can't safely go on.
#pragma once

#include <array>
#include <string>

namespace glyfo {

// Number of entries in use; the top entry is index_env - 1.
extern int index_env;

// Saves the current directory and changes to `dir`; failures end the run.
void pushd(const std::string& dir);
// Returns to the directory saved by the top entry (a CHDIR). No-op when empty.
void popd();
// The directory the program was started from (lowest CHDIR entry).
const std::string& peek(int level);
// Makes descriptor i refer to fds[i] (fds[i] == i leaves it alone).
void push_fd(const std::array<int, 3>& fds);
// Gives descriptors 0 to 2 back their earlier files (top entry a REDIRECT).
void pop_fd();
// Pops the top entry, whatever its kind.
void popenv();
// The directory the command was started from, as the set-up recorded it in
// KPSE_DOT (the bottom of the stack when that is empty).
std::string StartDirectory();
// `path` as the user meant it: a relative path names a place below the
// directory the command was started in, not below the run's work directory.
std::string FromStartDirectory(const std::string& path);
// Flushes standard output and error and commits their descriptors.
void FlushStdStreams();

}  // namespace glyfo
