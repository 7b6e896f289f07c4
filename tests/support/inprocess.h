// Set-up for tests that call the library in-process: kpathsea named, a
// texmf.cnf of our own, and the variable table created.
#pragma once

#include <string>

namespace glyfo::test {

// Idempotent. The texmf.cnf it writes defines GLYFO_CNF_ONLY = fromcnf, a
// value that only kpathsea's configuration knows.
void InitInProcess();

// Runs `body` in a forked child that dropped to an unprivileged user, and
// returns the child's exit status (its body's return value).
int AsUnprivileged(int (*body)(void* arg), void* arg);

}  // namespace glyfo::test
