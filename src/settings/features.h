// The feature words of GY_FEATURES.
#pragma once

#include <string>

namespace glyfo {

// 1 when `word` is one of the colon-separated words of GY_FEATURES.
int HasFeature(const std::string& word);

}  // namespace glyfo
