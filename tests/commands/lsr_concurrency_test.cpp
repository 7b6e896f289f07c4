// Updates and rebuilds of one tree at the same time: no added entry is lost.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// The names an ls-R lists under each header; fails the test on a line that
// is no part of the format (half a block, two lines run together).
std::map<std::string, std::vector<std::string>> ParseLsR(const std::string& text) {
  std::map<std::string, std::vector<std::string>> blocks;
  std::istringstream in(text);
  std::string line, header;
  std::getline(in, line);
  EXPECT_EQ(line, kLsRMagic);
  while (std::getline(in, line)) {
    if (line.empty() || line == "/dev/null") continue;
    if (line.back() == ':') {
      header = line;
      EXPECT_TRUE(line.starts_with("./")) << line;
      blocks[header];
      continue;
    }
    EXPECT_FALSE(header.empty()) << "name before any header: " << line;
    EXPECT_EQ(line.find(':'), std::string::npos) << line;
    blocks[header].push_back(line);
  }
  EXPECT_TRUE(text.ends_with("\n"));
  return blocks;
}

TEST(LsrConcurrency, UpdatesAndRebuildsOfOneTreeLoseNoEntry) {
  Installation inst;
  // A tree on a tmpfs, made and removed quickly, and the only tree searched.
  // The directory that gets the new files comes first in the listing and is
  // followed by many directories below it, so that a rebuild works long after
  // it has read that directory's names.
  ShmDir tree;
  std::string dir = tree / "fonts/new";
  for (int i = 0; i < 4000; ++i) MakeDir(dir + "/zz/d" + std::to_string(i));
  LaunchOptions options{.env = {{"TEXMFDBS", tree.path()}}};
  ASSERT_EQ(Launch(inst, {"glyfolsr", tree.path()}, options).status, 0);
  std::set<std::string> added;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Launched>> runs;
    // Updates spread over the time that several rebuilds overlap, so that
    // some of them come after a rebuild has read the directory's names.
    for (int k = 0; k < 48; ++k) {
      if (k % 6 == 0) {
        runs.push_back(std::make_unique<Launched>(
            inst, std::vector<std::string>{"glyfolsr", tree.path()}, options));
      }
      std::string name = "r" + std::to_string(round) + "-" + std::to_string(k) + ".pk";
      WriteFile(dir + "/" + name, "");
      added.insert(name);
      runs.push_back(std::make_unique<Launched>(
          inst, std::vector<std::string>{"glyfoupd", dir, name}, options));
      usleep(4000);
    }
    for (auto& run : runs) {
      RunResult r = run->Wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    auto blocks = ParseLsR(ReadFile(tree / "ls-R"));
    const std::vector<std::string>& listed = blocks["./fonts/new:"];
    std::set<std::string> seen(listed.begin(), listed.end());
    for (const std::string& name : added) {
      EXPECT_TRUE(seen.count(name)) << "round " << round << ": " << name << " lost";
    }
    for (const std::string& name : listed)
      EXPECT_TRUE(added.count(name) || name == "zz") << name;
    EXPECT_TRUE(Temporaries(tree.path()).empty());
  }
}

}  // namespace
}  // namespace glyfo::test
