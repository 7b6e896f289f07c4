// glyfolsr: which trees it rebuilds, the file it writes, and how it skips and fails.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/launcher.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// Each test gets its own Installation in inst_. Trees() gives dist, local and vartexfonts in that
// order, and every bool vector compared with RebuiltTrees() follows the same order.
class LsrCommand : public ::testing::Test {
 protected:
  // Every tree's ls-R replaced by a valid one that no rebuild writes, so a
  // test sees which were rebuilt.
  void MarkDatabases() {
    for (const std::string& tree : Trees()) {
      // The marker starts with the magic line but not with the "/dev/null" line that a rebuild
      // writes, so Rebuilt() stays false for this tree until a run overwrites it.
      WriteFile(tree + "/ls-R", kLsRMagic + "\n./stale:\nmarker\n");
    }
  }
  std::vector<std::string> Trees() const {
    return {inst_.dist(), inst_.local(), inst_.vartexfonts()};
  }
  bool Rebuilt(const std::string& tree) const {
    // A rebuilt database starts with the magic line, a "/dev/null" line, a blank line and then the
    // header "./:" of the top directory. The stale marker from MarkDatabases fails this test at
    // its second line.
    return ReadFile(tree + "/ls-R").starts_with(kLsRMagic + "\n/dev/null\n\n./:\n");
  }
  // There is one entry per tree in Trees() order, so {false, true, false} means that only the
  // local tree was rebuilt.
  std::vector<bool> RebuiltTrees() const {
    std::vector<bool> rebuilt;
    for (const std::string& tree : Trees()) rebuilt.push_back(Rebuilt(tree));
    return rebuilt;
  }

  Installation inst_;
};

TEST_F(LsrCommand, NoArgumentsRebuildsEveryTreeOfTheSearchPath) {
  // The new files in local and in vartexfonts give those listings content that no earlier database
  // held.
  MakeDir(inst_.local() + "/tex/latex");
  WriteFile(inst_.local() + "/tex/latex/new.sty", "");
  WriteFile(inst_.vartexfonts() + "/new.pk", "");
  MarkDatabases();
  RunResult r = inst_.Command({"glyfolsr"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(RebuiltTrees(), std::vector<bool>({true, true, true}));
  // The subdirectory made above shows up as its own block, with its header and then the file name.
  EXPECT_NE(ReadFile(inst_.local() + "/ls-R").find("\n./tex/latex:\nnew.sty\n"),
            std::string::npos);
  // A successful run leaves no temporary file behind in any of the three trees.
  for (const std::string& tree : Trees()) EXPECT_TRUE(Temporaries(tree).empty()) << tree;
}

TEST_F(LsrCommand, ArgumentsNameTheTreesAsPathLists) {
  std::string dist = inst_.dist(), local = inst_.local(), var = inst_.vartexfonts();
  // Each operand may be a colon-separated path list. A "!!" prefix still names its tree, and a
  // relative path is resolved from the start directory, so "../texmf-local" reaches the local
  // tree.
  struct Case {
    std::vector<std::string> args;
    std::vector<bool> rebuilt;  // dist, local, var
  } cases[] = {
      {{local}, {false, true, false}},
      {{"../texmf-local"}, {false, true, false}},  // from the start directory
      {{dist + ":" + var}, {true, false, true}},
      {{var, "!!" + dist}, {true, false, true}},
      {{":" + local + "::", "!!"}, {false, true, false}},  // empty elements skipped
  };
  for (const Case& c : cases) {
    // The markers are reset before every case, so a tree rebuilt by an earlier case reads as not
    // rebuilt again.
    MarkDatabases();
    std::vector<std::string> argv = {"glyfolsr"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = inst_.Command(argv);
    // c.args[0] only labels the case in a failure message.
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_EQ(RebuiltTrees(), c.rebuilt) << c.args[0];
  }
}

TEST_F(LsrCommand, WritesTheWholeListingWithTheDirectorysReadWriteBits) {
  std::string tree = inst_.root() + "/tree";
  MakeDir(tree + "/fonts/tfm");
  WriteFile(tree + "/fonts/tfm/cmr10.tfm", "");
  WriteFile(tree + "/.hidden", "");
  WriteFile(tree + "/ls-R", "old\n", 0600);
  // With 02775 on the directory, the ls-R mode below follows its read and write bits only. The
  // setgid and execute bits are dropped, and the old file's 0600 is not kept.
  ASSERT_EQ(chmod(tree.c_str(), 02775), 0);
  RunResult r = inst_.Command({"glyfolsr", tree});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Names(tree) is read after the run: the old ls-R is listed, the
  // temporary that received the listing is not (it is gone).
  EXPECT_EQ(ReadFile(tree + "/ls-R"), kLsRMagic + "\n/dev/null\n\n./:\n" + Names(tree) +
                                          "\n./fonts:\ntfm\n\n./fonts/tfm:\ncmr10.tfm\n");
  // 02775 reduced to its read and write bits gives 0664.
  EXPECT_EQ(ModeOf(tree + "/ls-R"), 0664u);
  ASSERT_EQ(chmod(tree.c_str(), 0750), 0);
  EXPECT_EQ(inst_.Command({"glyfolsr", tree}).status, 0);
  // 0750 reduced the same way gives 0640, so the mode is worked out again on every rebuild.
  EXPECT_EQ(ModeOf(tree + "/ls-R"), 0640u);
}

TEST_F(LsrCommand, EmptyTreeGetsAnLsRListingOnlyItself) {
  std::string tree = inst_.root() + "/empty";
  MakeDir(tree);
  EXPECT_EQ(inst_.Command({"glyfolsr", tree}).status, 0);
  // The database is written before it takes its name, so the listing of the top directory holds no
  // names at all, not even ls-R.
  EXPECT_EQ(ReadFile(tree + "/ls-R"), kLsRMagic + "\n/dev/null\n\n./:\n");
}

// A link whose status can't be read is still listed by name; each one gets
// a line naming it as the listing spells it, and the rebuild goes on.
TEST_F(LsrCommand, UnreadableLinksAreReportedAndListed) {
  std::string tree = inst_.root() + "/tree";
  MakeDir(tree + "/fonts/tfm");
  WriteFile(tree + "/fonts/tfm/cmr10.tfm", "");
  struct Link {
    std::string path, target;
  } links[] = {
      {"gone", "nowhere"},
      {"fonts/tfm/old.tfm", "../../missing/old.tfm"},
      {"fonts/loop", "loop"},  // a link to itself
  };
  for (const Link& link : links) {
    // There are three dangling links: one to a name that does not exist, one through a missing
    // directory, and one that points to itself, which gives a loop error instead of a missing-file
    // error.
    ASSERT_EQ(symlink(link.target.c_str(), (tree + "/" + link.path).c_str()), 0);
  }
  RunResult r = inst_.Command({"glyfolsr", tree});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines;
  // This splits stderr at each newline into separate lines.
  for (size_t start = 0, end; start < r.err.size(); start = end + 1) {
    end = r.err.find('\n', start);
    lines.push_back(r.err.substr(start, end - start));
  }
  // Sorting makes the comparison independent of the order in which the rebuild walks the tree and
  // reports each link.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"./fonts/loop: Too many levels of symbolic links",
                                      "./fonts/tfm/old.tfm: No such file or directory",
                                      "./gone: No such file or directory"}))
      << r.err;
  std::string db = ReadFile(tree + "/ls-R");
  EXPECT_NE(db.find("\n./:\n"), std::string::npos) << db;
  // Each dangling link still appears as its own line beside the readable cmr10.tfm.
  for (const char* name : {"\ngone\n", "\nloop\n", "\nold.tfm\n", "\ncmr10.tfm\n"}) {
    EXPECT_NE(db.find(name), std::string::npos) << name << db;
  }
}

TEST_F(LsrCommand, SkipsWhatIsNoDirectoryAndGoesOn) {
  std::string missing = inst_.root() + "/missing", file = inst_.root() + "/afile";
  WriteFile(file, "");
  MarkDatabases();
  // The second operand is one path list: the plain file inside it is skipped, but the local tree
  // after the colon is still rebuilt.
  RunResult r = inst_.Command({"glyfolsr", missing, file + ":" + inst_.local()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The skip messages come in operand order, and skipping does not change the status 0.
  EXPECT_EQ(r.err, "glyfolsr: " + missing + " is not a directory. Skipping...\n" +
                       "glyfolsr: " + file + " is not a directory. Skipping...\n");
  EXPECT_EQ(RebuiltTrees(), std::vector<bool>({false, true, false}));
}

TEST_F(LsrCommand, SkipsUnwritableDirectoryAndReadOnlyDatabaseUntouched) {
  // Root is needed to launch the command as nobody.
  GLYFO_REQUIRE(RequireRoot());
  std::string ro_dir = inst_.root() + "/rodir", ro_db = inst_.root() + "/rodb";
  MakeDir(ro_dir);
  MakeDir(ro_db);
  WriteFile(ro_db + "/ls-R", "kept as it was\n", 0444);
  // ro_dir stays writable only by root, so it hits the directory check. ro_db passes that check
  // but fails on its read-only ls-R.
  OpenToNobody(inst_, {ro_db});  // ro_db writable, its ls-R (root's, 0444) not
  RunResult r = Launch(inst_, {"glyfolsr", ro_dir, ro_db}, {.as_nobody = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "glyfolsr: " + ro_dir + ": directory not writable. Skipping...\n" +
                       "glyfolsr: " + ro_db +
                       "/ls-R: no write permission. Skipping...\n");
  EXPECT_EQ(ReadFile(ro_db + "/ls-R"), "kept as it was\n");
  // The refused rebuild leaves no temporary beside the untouched ls-R.
  EXPECT_EQ(ListDir(ro_db), std::vector<std::string>{"ls-R"});
  // Nothing at all is created in the unwritable directory.
  EXPECT_EQ(ListDir(ro_dir), std::vector<std::string>{});
}

TEST_F(LsrCommand, ProgressLinesOnlyWhenOutputIsATerminal) {
  std::string db = inst_.local() + "/ls-R";
  RunResult plain = Launch(inst_, {"glyfolsr", inst_.local()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  // The progress lines go to stderr only when the command runs on a terminal. Without one, stderr
  // stays empty.
  RunResult tty = Launch(inst_, {"glyfolsr", inst_.local()}, {.terminal = true});
  EXPECT_EQ(tty.status, 0);
  EXPECT_EQ(tty.err, "glyfolsr: Updating " + db + "...\nglyfolsr: Done.\n");
}

TEST_F(LsrCommand, FullDiskLeavesTheOldDatabaseAndNoTemporary) {
  std::string tree = inst_.local();
  // Each name takes about 40 bytes in the listing, so 300 of them come to roughly 12000 bytes,
  // well past the 4096-byte file size limit set below.
  for (int i = 0; i < 300; ++i) {
    WriteFile(tree + "/a-rather-long-file-name-for-a-listing-" + std::to_string(i), "");
  }
  std::string old = ReadFile(tree + "/ls-R");
  RunResult r = Launch(inst_, {"glyfolsr", tree}, {.file_size_limit = 4096});
  EXPECT_EQ(r.status, 1);
  // The new database, unnamed until it is whole, is reported as the ls-R.
  EXPECT_EQ(r.err, "glyfolsr: " + tree + "/ls-R: File too large\n");
  EXPECT_EQ(ReadFile(tree + "/ls-R"), old);
  EXPECT_TRUE(Temporaries(tree).empty());
}

TEST_F(LsrCommand, InterruptDuringTheListingLeavesNoTemporary) {
  ShmDir shm;  // many directories, made and removed quickly
  std::string tree = shm.path();
  WriteFile(tree + "/ls-R", kLsRMagic + "\n");
  // 6000 directories make the listing long enough that the run is still writing when the test
  // catches it.
  for (int i = 0; i < 3000; ++i) {
    std::string dir = tree + "/d" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  }
  std::string old = ReadFile(tree + "/ls-R");
  Launched run(inst_, {"glyfolsr", tree});
  // Stop the rebuild as soon as it holds its new, unnamed database open,
  // then ask it to end.
  std::string fds = "/proc/" + std::to_string(run.pid()) + "/fd";
  bool seen = false;
  // The test polls up to 30000 times, 100 microseconds apart. It looks for a descriptor whose link
  // target starts with the tree followed by "/#", which the test takes as the new, unnamed
  // database.
  for (int i = 0; i < 30000 && !seen; ++i) {
    if (DIR* dir = opendir(fds.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        char target[4096];
        std::string link = fds + "/" + entry->d_name;
        // readlink does not add a terminating NUL, so the target is built from its first n bytes.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, n).starts_with(tree + "/#")) seen = true;
      }
      closedir(dir);
    }
    if (!seen) usleep(100);
  }
  ASSERT_TRUE(seen) << "no new database was opened";
  // The process is stopped first, so SIGTERM stays pending while it is frozen. SIGCONT then lets
  // it arrive while the listing is still open, not after the run has finished.
  kill(run.pid(), SIGSTOP);
  kill(run.pid(), SIGTERM);
  kill(run.pid(), SIGCONT);
  RunResult r = run.Wait();
  // Status 3 is what an interrupted run exits with. The old ls-R and the work directories must be
  // left exactly as they were.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(tree + "/ls-R"), old);
  EXPECT_TRUE(Temporaries(tree).empty());
  EXPECT_TRUE(inst_.LeftoverWorkDirs().empty());
}

}  // namespace
}  // namespace glyfo::test
