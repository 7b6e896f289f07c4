// Extended regular expressions (egrep syntax, leftmost-longest) with groups.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glyfo {

// Matches `pattern` against `text`. nullopt when `text` is empty or there is
// no match; otherwise count + 1 texts: the whole match and groups 1..count
// (empty for a group that took no part). Compiled patterns are cached for the
// run. An invalid pattern ends the run with status 1.
std::optional<std::vector<std::string>> Grep(const std::string& pattern,
                                             const std::string& text, int count);
// Forgets every compiled pattern and frees it. For programs that match
// many unrelated patterns in one process (a fuzzer); a run never needs it.
void ResetPatternCache();
// `text` with every character that is special in an extended regular
// expression escaped, so that it matches literally.
std::string EscapePattern(const std::string& text);

}  // namespace glyfo
