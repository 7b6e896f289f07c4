// Metafont modes: asking mf for a mode's resolution and settling MODE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child/command.h"
#include "fontgen/fontgen.h"
#include "process/progname.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

struct ModeRow {
  int resolution;
  const char* mode;
};

// The device modes we can fall back on, by base resolution.
constexpr ModeRow kModeTable[] = {
    {85, "sun"},     {100, "nextscrn"}, {180, "toshiba"},  {300, "cx"},
    {400, "nexthi"}, {600, "ljfour"},   {1270, "linoone"},
};

const char* ModeFor(int resolution) {
  for (const ModeRow& row : kModeTable) {
    if (row.resolution == resolution) return row.mode;
  }
  return nullptr;
}

}  // namespace

int ModeResolution(const std::string& mode) {
  std::vector<std::string> argv = {
      "mf", "\\mode:=" + mode +
                ";mode_setup;message\"BDPI= \"&decimal round pixels_per_inch;end."};
  std::string output;
  int status = RunCommandCapture(argv, &output);
  if (status == -1) {
    std::perror("pipe to mf");
    return 0;
  }
  int result = 0;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    size_t mark = output.find("DPI= ", start);
    if (mark != std::string::npos && mark < end)
      result = std::atoi(output.c_str() + mark + 5);
    start = end + 1;
  }
  if (status != 0) {
    // Metafont ran and failed: its status is all there is to tell.
    std::fprintf(stderr, "%s: mode query for %s failed with status %d.\n",
                 progname.c_str(), mode.c_str(), status);
  }
  return result;
}

bool SettleMode() {
  std::string mode = ValueOf("MODE");
  std::string bdpi = ValueOf("BDPI");
  int base_resolution = std::atoi(bdpi.c_str());
  if (!mode.empty() && ModeResolution(mode) != base_resolution) {
    std::fprintf(stderr, "%s: Mismatched mode %s and resolution %s; ignoring mode.\n",
                 progname.c_str(), mode.c_str(), bdpi.c_str());
    mode.clear();
    SetVal("MODE", mode);
  }
  if (!mode.empty() && mode != "default") return true;
  const char* guess = ModeFor(base_resolution);
  if (guess == nullptr) {
    std::fprintf(stderr, "%s: Can't guess mode for %s dpi devices.\n", progname.c_str(),
                 bdpi.c_str());
    std::fprintf(stderr, "%s: Use a config file, or update me.\n", progname.c_str());
    return false;
  }
  SetVal("MODE", guess);
  return true;
}

}  // namespace glyfo
