// Placeholder: the Metafont base of the test installation lands with the generators.
#include "support/mfbase.h"

namespace glyfo::test {

void PrepareMetafont(const Installation&) {}

}  // namespace glyfo::test
