// The Metafont part of the test installation: our macro base, test fonts,
// font map, encoding, and one real Type 1 font.
#include "support/mfbase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

namespace glyfo::test {

namespace fs = std::filesystem;

namespace {

// The base is dumped once per test process and copied into every
// installation: dumping takes longer than copying.
const std::string& DumpedBase(const Installation& inst) {
  static std::unique_ptr<TempDir> cache;
  static std::string base;
  if (!base.empty()) return base;
  cache = std::make_unique<TempDir>();
  LaunchOptions options;
  options.cwd = cache->path();
  options.clean_env = true;
  options.env = {{"PATH", ToolsDir() + ":/usr/bin:/bin"},
                 {"TEXMFCNF", inst.root() + "/web2c"}};
  std::string macros = FixturesDir() + "/texmf/metafont/base/glyfobase.mf";
  RunResult dump = Run({ToolsDir() + "/mf", "-ini", "-jobname=mf", macros}, options);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  base = *cache / "mf.base";
  return base;
}

}  // namespace

void PrepareMetafont(const Installation& inst) {
  fs::copy(FixturesDir() + "/texmf", inst.dist(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Without the tools or fonts there is nothing to dump or copy; the tests
  // that need them skip themselves (support/requirements.h).
  if (HaveTeXTools()) {
    fs::copy_file(DumpedBase(inst), inst.dist() + "/web2c/mf.base",
                  fs::copy_options::overwrite_existing);
  }
  if (!HaveFonts()) return;
  // A roman face of the URW base 35 fonts, under a name of our test map.
  std::string urw = UrwFontsDir() + "/";
  MakeDir(inst.dist() + "/fonts/type1/urw/glyfotest");
  MakeDir(inst.dist() + "/fonts/afm/urw/glyfotest");
  fs::copy_file(urw + "NimbusRoman-Regular.t1",
                inst.dist() + "/fonts/type1/urw/glyfotest/gyurw8a.pfa");
  fs::copy_file(urw + "NimbusRoman-Regular.afm",
                inst.dist() + "/fonts/afm/urw/glyfotest/gyurw8a.afm");
}

}  // namespace glyfo::test

namespace glyfo::test {

namespace {

RunResult RunTool(const std::string& tool, const std::string& path) {
  LaunchOptions options;
  options.clean_env = true;
  options.env = {{"PATH", ToolsDir() + ":/usr/bin:/bin"}, {"TEXMFCNF", "/nonexistent"}};
  std::string absolute = path[0] == '/' ? path : "./" + path;
  return Run({ToolsDir() + "/" + tool, absolute}, options);
}

}  // namespace

RunResult PkType(const std::string& pk_path) {
  return RunTool("pktype", pk_path);
}
RunResult TfToPl(const std::string& tfm_path) {
  return RunTool("tftopl", tfm_path);
}

void WriteStandIn(const std::string& dir, const std::string& name,
                  const std::string& body) {
  MakeDir(dir);
  WriteFile(dir + "/" + name, "#!/bin/sh\n" + body, 0755);
}

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory(error)) files.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace glyfo::test

namespace glyfo::test {

void FillEmptyTrees(Installation& inst) {
  WriteFile(inst.local() + "/README", "Local additions.\n");
  WriteFile(inst.vartexfonts() + "/README", "Generated fonts.\n");
  inst.RefreshDatabases();
}

std::string MinimalPk() {
  return std::string("\xf7\x59\x00", 3) + std::string(16, '\x01') + "\xf5";
}

}  // namespace glyfo::test
