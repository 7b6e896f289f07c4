// The directory walk's order and the tree removal.
#include "fs/walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/inprocess.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

// A plain global, because Before and After are plain functions with no context argument; SetUp
// points it at the running test's vector.
std::vector<std::string>* visits = nullptr;
void Before(std::string& path, const struct stat&) {
  visits->push_back("before " + path);
}
void After(std::string& path, const struct stat&) {
  visits->push_back("after " + path);
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InitInProcess();
    visits = &seen_;
  }
  test::TempDir dir_;
  std::vector<std::string> seen_;
};

// The tree a, a/b, a/b/g and a/.f has four entries, each seen once before and once after, hence 8
// visits. The order of siblings is not fixed, so only relative positions are checked: g comes
// right after b because b holds nothing else, and each child's after comes before its parent's.
TEST_F(WalkTest, PreAndPostOrder) {
  test::WriteFile(dir_ / "a/b/g", "");
  test::WriteFile(dir_ / "a/.f", "");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  std::string path = "a";
  WalkTree(path, Before, After);
  EXPECT_EQ(path, "a");
  ASSERT_EQ(seen_.size(), 8u);
  EXPECT_EQ(seen_.front(), "before a");
  EXPECT_EQ(seen_.back(), "after a");
  auto at = [&](const std::string& v) {
    return std::find(seen_.begin(), seen_.end(), v) - seen_.begin();
  };
  EXPECT_EQ(at("before a/b/g"), at("before a/b") + 1);
  EXPECT_LT(at("after a/b/g"), at("after a/b"));
  EXPECT_LT(at("after a/.f"), at("after a"));
  EXPECT_LT(at("before a/.f"), at("after a"));
  ASSERT_EQ(chdir("/"), 0);
}

// A plain file at the start is visited once by each callback, with no descent.
TEST_F(WalkTest, FileIsVisitedOnce) {
  test::WriteFile(dir_ / "f", "");
  std::string path = dir_ / "f";
  WalkTree(path, Before, After);
  EXPECT_EQ(seen_, (std::vector<std::string>{"before " + path, "after " + path}));
}

// The tree holds a link to a directory outside it. Removal deletes the link itself, not what it
// points to. The path's trailing "//" is trimmed, and nothing is printed.
TEST_F(WalkTest, RemoveTreeLeavesNothingAndNeverFollowsLinks) {
  test::WriteFile(dir_ / "outside/keep", "precious");
  test::WriteFile(dir_ / "tree/a/b/c", "x");
  test::WriteFile(dir_ / "tree/.hidden", "x");
  ASSERT_EQ(symlink((dir_ / "outside").c_str(), (dir_ / "tree/a/link").c_str()), 0);
  testing::internal::CaptureStderr();
  std::string path = dir_ / "tree//";
  TrimAndRemoveTree(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(path, dir_ / "tree");
  EXPECT_FALSE(test::Exists(dir_ / "tree"));
  EXPECT_EQ(test::ReadFile(dir_ / "outside/keep"), "precious");
}

// RemoveTree deletes a plain file and passes over a missing path silently.
TEST_F(WalkTest, RemoveTreeOnFilesAndMissingPaths) {
  test::WriteFile(dir_ / "file", "");
  testing::internal::CaptureStderr();
  RemoveTree(dir_ / "file");
  RemoveTree(dir_ / "missing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(test::Exists(dir_ / "file"));
}

// Needs root to hand the tree to nobody. The locked directory stays root-owned, so nobody can't
// delete the file inside it. The error is then reported at each level up to the start: the file,
// locked, and p/t itself. The other file is still removed.
TEST_F(WalkTest, StubbornFileIsReportedUpToTheStart) {
  GLYFO_REQUIRE(test::RequireRoot());
  // The tree belongs to nobody, except one directory that stays root's.
  test::WriteFile(dir_ / "p/t/locked/file", "");
  test::WriteFile(dir_ / "p/t/other", "");
  for (const char* owned : {"p", "p/t", "p/t/other"}) {
    ASSERT_EQ(chown((dir_ / owned).c_str(), test::kNobody, test::kNobody), 0);
  }
  chmod((dir_ / "p/t/locked").c_str(), 0755);
  std::string path = dir_ / "p/t";
  test::RunResult r = test::RunInChild(
      [&] {
        RemoveTree(path);
        return 0;
      },
      {.as_nobody = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, path + "/locked/file: Permission denied\n" + path +
                       "/locked: Directory not empty\n" + path +
                       ": Directory not empty\n");
  EXPECT_FALSE(test::Exists(dir_ / "p/t/other"));
  EXPECT_TRUE(test::Exists(dir_ / "p/t/locked/file"));
}

}  // namespace
}  // namespace glyfo
