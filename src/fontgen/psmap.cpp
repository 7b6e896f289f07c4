// The PostScript font map: finding a font's entry and the converter command
// that renders it from its outline.
#include "fontgen/psmap.h"

#include <cstdio>
#include <fstream>

#include "base/grep.h"
#include "base/kpse.h"
#include "base/paths.h"
#include "fs/filetest.h"
#include "process/progname.h"
#include "process/signals.h"
#include "settings/expand.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// The file of the entry whose name ends in `suffix` (a pattern), or "". A
// file name runs up to a blank, '<', '[' or '"', so the text of a quoted
// header such as "encabc ReEncodeFont" is never taken for one.
std::string FileField(const std::string& suffix, const std::string& entry) {
  auto match = Grep("([^ \t<[\"]+\\." + suffix + ")([ \t<[\"]|$)", entry, 1);
  return match ? (*match)[1] : std::string();
}

// The number that `op` (SlantFont, ExtendFont) takes in the entry's quoted
// PostScript header, or "". Map files write it with or without a blank
// before the operator, among other operators, e.g. " .167 SlantFont ".
std::string OperandField(const std::string& op, const std::string& entry) {
  const std::string pattern =
      "(^|[ \t])([-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+))[ \t]*" + op + "([ \t]|$)";
  size_t open = entry.find('"');
  while (open != std::string::npos) {
    size_t close = entry.find('"', open + 1);
    std::string header = entry.substr(
        open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (auto match = Grep(pattern, header, 2)) return (*match)[2];
    if (close == std::string::npos) break;
    open = entry.find('"', close + 1);
  }
  return std::string();
}

// The outline file of a font whose entry names none: the font's own name,
// then, for a name ending in 8r, the same name ending in 8a.
std::string FindOutline(const std::string& name) {
  std::string file = kpse::FindFile(name, kpse::Format::kType1);
  if (!file.empty()) return file;
  std::string raw_name = name;
  if (raw_name.size() >= 2 && raw_name.compare(raw_name.size() - 2, 2, "8r") == 0) {
    raw_name.back() = 'a';
  }
  return kpse::FindFile(raw_name, kpse::Format::kType1);
}

}  // namespace

std::optional<std::string> FindMapEntry(const std::string& name, bool* failed) {
  *failed = false;
  std::string map = SetValDefault(
      "PSMAPFILE", kpse::FindFile("psfonts.map", kpse::Format::kDvipsConfig));
  if (!TestFile('n', map)) {
    std::fprintf(stderr, "%s: no `psfonts.map' file.\n", progname.c_str());
    return std::nullopt;
  }
  std::ifstream file(map);
  if (!file) {
    std::fprintf(stderr, "Cannot open file %s.\n", map.c_str());
    *failed = true;
    return std::nullopt;
  }
  // The name is data: it is matched as it stands, never as a pattern.
  std::string pattern = "^" + EscapePattern(name) + "([ \t]|$)";
  std::string line;
  while (std::getline(file, line)) {
    CheckInterrupt();
    if (Grep(pattern, line, 1)) return line;
  }
  return std::nullopt;
}

std::optional<ChildCommand> OutlineCommand(const std::string& entry) {
  if (!EqualNoCase(ValueOf("ps_to_pk"), "ps2pk"))
    return TemplateCommand("$ps_to_pk $NAME $DPI");

  std::string name = ValueOf("NAME");
  std::string file = FileField("pf[ab]", entry);
  if (file.empty()) {
    file = FindOutline(name);
    if (file.empty()) {
      std::fprintf(stderr, "%s: cannot find %s.pfa or %s.pfb. Trying gsftopk.\n",
                   progname.c_str(), name.c_str(), name.c_str());
      return TemplateCommand("gsftopk $NAME $DPI");
    }
  } else if (kpse::FindFile(file, kpse::Format::kType1).empty()) {
    // ps2pk looks the file up the same way, and does not survive a miss.
    std::fprintf(stderr, "%s: cannot find %s, the outline file of %s in %s.\n",
                 progname.c_str(), file.c_str(), name.c_str(),
                 ValueOf("PSMAPFILE").c_str());
    return std::nullopt;
  }
  return Ps2pkCommand(entry, file);
}

ChildCommand Ps2pkCommand(const std::string& entry, const std::string& file) {
  std::string enc = FileField("enc", entry);
  std::string slant = OperandField("SlantFont", entry);
  std::string extend = OperandField("ExtendFont", entry);
  // Every field is one argument of its own. The slant option is two words
  // ("-S" and the value) and stands after the head, apart from it.
  ChildCommand command = TemplateCommand("ps2pk -v -X$DPI -R$BDPI");
  if (!slant.empty()) command.argv.insert(command.argv.end(), {"-S", slant});
  if (!extend.empty()) command.argv.push_back("-E" + extend);
  if (!enc.empty()) command.argv.push_back("-e" + enc);
  std::string output = Expand("$NAME.${DPI}pk");
  command.argv.insert(command.argv.end(), {file, output});

  // Shown with one blank per field, empty fields included.
  command.text += (slant.empty() ? "" : " -S " + slant) + " " +
                  (extend.empty() ? "" : "-E" + extend) + " " +
                  (enc.empty() ? "" : "-e" + enc) + " " + file + " " + output;
  return command;
}

}  // namespace glyfo
