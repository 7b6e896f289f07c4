// Sets kpathsea's debug mask for the life of a scope.
#pragma once

#include "base/kpse.h"

namespace glyfo::test {

class ScopedDebug {
 public:
  explicit ScopedDebug(unsigned bits) : saved_(kpse::DebugMask()) {
    kpse::SetDebugMask(bits);
  }
  ~ScopedDebug() { kpse::SetDebugMask(saved_); }

 private:
  unsigned saved_;
};

}  // namespace glyfo::test
