// glyfodir and glyformd: where they act, what they report, and links left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// Follows symlinks through stat, so a link to a directory counts; a missing path or a plain file
// gives false.
bool TestDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DirCommands : public ::testing::Test {
 protected:
  // Relative arguments in these tests are checked under the installation's home, so Home builds
  // the path each command is expected to have acted on.
  std::string Home(const std::string& rel) const { return inst_.home() + "/" + rel; }
  Installation inst_;
};

TEST_F(DirCommands, GlyfodirCreatesRelativePathsBelowTheStartDirectory) {
  RunResult r = inst_.Command({"glyfodir", "a/b/c", Home("abs/d")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(TestDir(Home("a/b/c")));
  EXPECT_TRUE(TestDir(Home("abs/d")));
  // Already there: nothing changes, still success.
  ASSERT_EQ(chmod(Home("a/b").c_str(), 0700), 0);
  r = inst_.Command({"glyfodir", "a/b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ModeOf(Home("a/b")), 0700u);
}

// The file "blocker" makes any path below it fail with "File exists". Each failed argument gets
// its own line, in argument order, while the good arguments around it are still made.
TEST_F(DirCommands, GlyfodirNamesEveryFailedArgumentAndFailsForAny) {
  WriteFile(Home("blocker"), "a file where a directory would go");
  std::string bad = Home("blocker/x"), bad2 = Home("blocker/z");
  std::string exists = ": File exists\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"blocker/x", "y1"}, "glyfodir: " + bad + exists},
      {{"y2", "blocker/x"}, "glyfodir: " + bad + exists},
      {{"blocker/x", "y3", "blocker/z"},
       "glyfodir: " + bad + exists + "glyfodir: " + bad2 + exists},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"glyfodir"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = inst_.Command(argv);
    // One failure among several arguments is enough for status 1.
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  for (const char* made : {"y1", "y2", "y3"}) EXPECT_TRUE(TestDir(Home(made))) << made;
}

TEST_F(DirCommands, GlyfodirAddsTheStickyBitUnderAppendonlydir) {
  // With home at 0750, new directories copy that mode and, by default, gain the sticky bit
  // (01750); with GY_FEATURES set to dosnames the sticky bit is not added.
  ASSERT_EQ(chmod(inst_.home().c_str(), 0750), 0);
  EXPECT_EQ(inst_.Command({"glyfodir", "s/t"}).status, 0);
  EXPECT_EQ(ModeOf(Home("s")), 01750u);
  EXPECT_EQ(ModeOf(Home("s/t")), 01750u);
  EXPECT_EQ(inst_.Command({"glyfodir", "p/q"}, {{"GY_FEATURES", "dosnames"}}).status, 0);
  EXPECT_EQ(ModeOf(Home("p")), 0750u);
  EXPECT_EQ(ModeOf(Home("p/q")), 0750u);
}

TEST_F(DirCommands, GlyformdRemovesTreesAndIsSilentForMissingPaths) {
  MakeDir(Home("t1/a/b"));
  WriteFile(Home("t1/a/b/f"), "");
  WriteFile(Home("t1/.dot"), "");
  MakeDir(Home("t2"));
  // "never-there" and Home("file") were never created, yet the run stays silent and succeeds.
  RunResult r =
      inst_.Command({"glyformd", Home("t1"), "t2", "never-there", Home("file")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(Exists(Home("t1")));
  EXPECT_FALSE(Exists(Home("t2")));
}

TEST_F(DirCommands, GlyformdRemovesLinksNeverWhatTheyPointTo) {
  std::string outside = inst_.root() + "/outside";
  MakeDir(outside + "/keep");
  WriteFile(outside + "/keep/precious", "data");
  MakeDir(Home("tree/sub"));
  ASSERT_EQ(symlink(outside.c_str(), Home("tree/sub/ext").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), Home("link").c_str()), 0);
  // The trailing slash on "link/" still removes only the link itself, and tree/sub/ext is removed
  // without following it into outside.
  RunResult r = inst_.Command({"glyformd", "tree", "link/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(Exists(Home("tree")));
  EXPECT_FALSE(Exists(Home("link")));
  EXPECT_EQ(ReadFile(outside + "/keep/precious"), "data");
}

TEST_F(DirCommands, GlyformdFailsWhenSomethingRemains) {
  GLYFO_REQUIRE(RequireRoot());
  std::string tree = Home("tree");
  MakeDir(tree + "/ro");
  WriteFile(tree + "/ro/f", "");  // ro stays root's: nobody can't empty it
  MakeDir(Home("gone"));
  OpenToNobody(inst_, {inst_.home(), tree, Home("gone")});
  // Run as nobody. The messages come innermost first: the file that could not go, then each
  // directory left non-empty. "gone" is still removed, so a failure does not stop the later
  // arguments.
  RunResult r = Launch(inst_, {"glyformd", "tree", "gone"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, tree + "/ro/f: Permission denied\n" + tree +
                       "/ro: Directory not empty\n" + tree + ": Directory not empty\n");
  EXPECT_TRUE(Exists(tree + "/ro/f"));
  EXPECT_FALSE(Exists(Home("gone")));
}

}  // namespace
}  // namespace glyfo::test
