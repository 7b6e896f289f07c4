// Fuzzes variable expansion: the input's first lines set variables
// ("NAME=value"), its last line is expanded.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "settings/expand.h"
#include "settings/variables.h"

using glyfo::fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines =
      glyfo::fuzz::Split(glyfo::fuzz::AsText(data, size), '\n', 64);
  std::string text = lines.back();
  lines.pop_back();
  // Variables of this input only: a prefix keeps them apart from the
  // environment, and every one is emptied again at the end.
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    names.push_back("FZ" + line.substr(0, eq));
    glyfo::SetVal(names.back(), line.substr(eq + 1));
  }

  std::string first = glyfo::Expand(text);
  std::string again = glyfo::Expand(text);
  Require(first == again, "expansion is repeatable (cycle guard released)", text);
  Require(first.find('$') == std::string::npos, "no reference survives expansion", text);
  if (text.find('$') == std::string::npos) {
    Require(glyfo::ExpandReferences(text) == text, "text without $ is unchanged", text);
    if (text.find("!!") == std::string::npos) {
      Require(first == text, "text without $ and !! is unchanged", text);
    }
  }
  Require(first.size() <= glyfo::ExpandReferences(text).size(),
          "marker removal only shortens", text);

  for (const std::string& name : names) glyfo::SetVal(name, "");
  return 0;
}
