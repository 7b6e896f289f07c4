// The feature words of GY_FEATURES.
#include "settings/features.h"

#include "settings/variables.h"

namespace glyfo {

int HasFeature(const std::string& word) {
  const std::string features = ValueOf("GY_FEATURES");
  size_t start = 0;
  while (true) {
    size_t colon = features.find(':', start);
    // Only whole elements match: with GY_FEATURES "nodosnames:varfonts", "dosnames" matches
    // neither element and "varfonts" matches the last.
    if (features.compare(start,
                         colon == std::string::npos ? std::string::npos : colon - start,
                         word) == 0) {
      return 1;
    }
    if (colon == std::string::npos) return 0;
    start = colon + 1;
  }
}

}  // namespace glyfo
