// What a test needs from the machine, and where the unpacked tools and fonts are.
#include "support/requirements.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace glyfo::test {

namespace {

// The TeX tools the tests start, by the names they have in ToolsDir().
const char* const kTeXTools[] = {"mf",     "gftopk", "gsftopk",  "ps2pk",
                                 "pktype", "tftopl", "kpsewhich"};

bool IsExecutable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first of the TeX tools that ToolsDir() lacks; "" when none is missing.
std::string MissingTool() {
  for (const char* tool : kTeXTools) {
    if (!IsExecutable(ToolsDir() + "/" + tool)) return tool;
  }
  return "";
}

}  // namespace

std::string ToolsDir() {
  return GLYFO_TOOLS_DIR;
}
std::string UrwFontsDir() {
  return std::string(GLYFO_VENDOR_DIR) + "/usr/share/fonts/type1/urw-base35";
}
std::string LatinModernDir() {
  return std::string(GLYFO_VENDOR_DIR) + "/usr/share/texmf/fonts";
}

bool HaveRoot() {
  return geteuid() == 0;
}
bool HaveStrace() {
  return IsExecutable("/usr/bin/strace");
}
bool HaveTeXTools() {
  return MissingTool().empty();
}
bool HaveFonts() {
  return IsDirectory(UrwFontsDir()) && IsDirectory(LatinModernDir() + "/type1/public/lm");
}

void RequireRoot() {
  if (!HaveRoot())
    GTEST_SKIP() << "needs root: runs commands as another user or owns "
                    "files for one (this run's user id is "
                 << geteuid() << ")";
}

void RequireStrace() {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (/usr/bin/strace is missing)";
}

void RequireTeXTools() {
  if (std::string tool = MissingTool(); !tool.empty()) {
    GTEST_SKIP() << "needs the TeX tools (" << ToolsDir() << "/" << tool
                 << " is missing; scripts/bootstrap unpacks them)";
  }
}

void RequireFonts() {
  if (!HaveFonts()) {
    GTEST_SKIP() << "needs the URW and Latin Modern fonts (" << UrwFontsDir() << " or "
                 << LatinModernDir() << " is missing; scripts/bootstrap unpacks them)";
  }
}

}  // namespace glyfo::test
