// Metafont modes: asking mf for a mode's resolution and settling MODE.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/kpse.h"
#include "base/paths.h"
#include "child/background.h"
#include "child/no_databases.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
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

// The query: mf sets the mode up and prints its resolution as "BDPI= n".
std::string QueryInput(const std::string& mode) {
  return "\\mode:=" + mode +
         ";mode_setup;message\"BDPI= \"&decimal round pixels_per_inch;end.";
}

// The query started ahead of its use and not yet collected. Set by
// StartModeQuery, collected by ModeResolution, stopped by DiscardModeQuery.
struct ModeQuery {
  std::string mode;
  BackgroundCommand child;
  bool started = false;
};

ModeQuery& Query() {
  static ModeQuery query;
  return query;
}

const char* ModeFor(int resolution) {
  for (const ModeRow& row : kModeTable) {
    if (row.resolution == resolution) return row.mode;
  }
  return nullptr;
}

}  // namespace

void StartModeQuery(const std::string& mode) {
  DiscardModeQuery();
  std::vector<std::string> argv = {"mf"};
  // mf, started as mf, loads the base named after it from the base search
  // path. Handed that file by path, it searches for nothing and needs no
  // database; we find it as mf would, in the databases we have loaded, so
  // that a database-only path element still yields it. A path mf might
  // read otherwise (one with blanks) leaves the query to search for itself.
  std::string base = kpse::FindFileAs("mf.base", kpse::Format::kBase, "mf", "metafont");
  if (!base.empty()) base = AbsolutePath(base);
  bool plain = !base.empty();
  for (unsigned char c : base) plain = plain && c > ' ' && c != 0x7f;
  if (plain) {
    // -base would also rename the program after the base: -progname keeps mf.
    argv.insert(argv.end(), {"-progname=mf", "-base=" + base});
  }
  argv.push_back(QueryInput(mode));
  ModeQuery& query = Query();
  std::optional<NoDatabasesForChildren> no_databases;
  if (plain) no_databases.emplace();
  query.child = StartBackground(argv);
  query.mode = mode;
  query.started = true;
}

void DiscardModeQuery() {
  ModeQuery& query = Query();
  if (query.started) StopBackground(&query.child);
  query.started = false;
}

int ModeResolution(const std::string& mode) {
  ModeQuery& query = Query();
  if (!query.started || query.mode != mode) {
    DiscardModeQuery();
    query.child = StartBackground({"mf", QueryInput(mode)});
    query.mode = mode;
    query.started = true;
  }
  std::string output, errors;
  int status = FinishBackground(&query.child, &output, &errors);
  int start_errno = errno;
  query.started = false;
  // What the query wrote on standard error appears here, in the place it
  // had when the query ran at this point.
  if (!errors.empty()) {
    std::fflush(stderr);
    std::fwrite(errors.data(), 1, errors.size(), stderr);
    std::fflush(stderr);
  }
  if (status == -1) {
    errno = start_errno;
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
