// Fuzzes the psfonts.map reader and the converter command built from an
// entry line. Input: the font name, a newline, the map file's content.
#include <cstddef>
#include <cstdint>

#include "fontgen/psmap.h"
#include "fuzz_support.h"
#include "naming/naming.h"
#include "settings/expand.h"
#include "settings/variables.h"

using glyfo::fuzz::Require;

namespace {

glyfo::fuzz::MemFile* map_file = nullptr;

// The entry by hand: the first line (split as a line reader splits) that
// begins with the name followed by a blank, a tab or the end of the line.
std::optional<std::string> ExpectedEntry(const std::string& map,
                                         const std::string& name) {
  for (const std::string& line : glyfo::fuzz::Split(map, '\n', map.size() + 1)) {
    if (line.empty() || line.compare(0, name.size(), name) != 0) continue;
    if (line.size() == name.size() || line[name.size()] == ' ' ||
        line[name.size()] == '\t') {
      return line;
    }
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  map_file = new glyfo::fuzz::MemFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      glyfo::fuzz::Split(glyfo::fuzz::AsText(data, size), '\n', 2);
  parts.resize(2);
  const std::string& name = parts[0];
  const std::string& map = parts[1];
  map_file->Set(map);
  glyfo::SetVal("PSMAPFILE", map_file->path());

  bool failed = false;
  std::optional<std::string> entry = glyfo::FindMapEntry(name, &failed);
  Require(!failed, "the map opens", name);
  std::optional<std::string> expected = ExpectedEntry(map, name);
  // A trailing piece without newline counts as a line too; the split above
  // also yields one empty piece after a final newline, which never matches.
  Require(entry == expected, "the entry is the first line of the font", name);
  if (!entry) return 0;

  // The converter command: every value is one argument of its own.
  glyfo::SetVal("NAME", glyfo::IsValidFontName(name) ? name : "cmr10");
  glyfo::SetVal("DPI", "600");
  glyfo::SetVal("BDPI", "600");
  glyfo::SetVal("ps_to_pk", "ps2pk");
  // An entry whose outline file can't be found (the fuzzer's map names
  // none that exists) is refused; its command is still built the same way.
  std::optional<glyfo::ChildCommand> outline = glyfo::OutlineCommand(*entry);
  if (!outline) {
    Require(entry->find(".pf") != std::string::npos,
            "a refused entry names an outline file", *entry);
    outline = glyfo::Ps2pkCommand(*entry, "outline.pfb");
  }
  const glyfo::ChildCommand& command = *outline;
  Require(!command.argv.empty(), "a converter command has words", *entry);
  if (command.argv[0] == "ps2pk") {
    Require(command.argv.size() >= 6 && command.argv.size() <= 10, "ps2pk word count",
            *entry);
    Require(command.argv[1] == "-v" && command.argv[2] == "-X600" &&
                command.argv[3] == "-R600",
            "ps2pk head words", *entry);
    Require(command.argv.back() == glyfo::Expand("$NAME.${DPI}pk"), "ps2pk output name",
            *entry);
  } else {
    Require(command.argv[0] == "gsftopk" && command.argv.size() == 3, "gsftopk fallback",
            *entry);
  }
  return 0;
}
