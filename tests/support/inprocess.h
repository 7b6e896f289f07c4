// Set-up for tests that call the library in-process: kpathsea named, a
// texmf.cnf of our own, and the variable table created.
#pragma once

#include <string>

namespace glyfo::test {

// Idempotent. The texmf.cnf it writes defines GLYFO_CNF_ONLY = fromcnf, a
// value that only kpathsea's configuration knows.
void InitInProcess();

}  // namespace glyfo::test
