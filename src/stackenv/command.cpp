// Placeholder until the child-command runner lands.
#include "stackenv/command.h"

namespace glyfo {

void QuietStdio() {}
int RunCommand(const std::vector<std::string>&) { return -1; }
int RunCommandCapture(const std::vector<std::string>&, std::string*) { return -1; }
// Joins the words with single spaces and adds no quoting: {"sh", "-c", "exit 7"} gives "sh -c exit
// 7".
std::string CommandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& word : argv) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace glyfo
