// glyfoupd: the block it appends, the tree it picks, and the databases it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// Db() is the local tree's ls-R, which every test here reads before and after a glyfoupd run.
class UpdCommand : public ::testing::Test {
 protected:
  std::string Db() const { return inst_.local() + "/ls-R"; }
  Installation inst_;
};

TEST_F(UpdCommand, AppendsTheHeaderOfDirRelativeToItsTree) {
  std::string local = inst_.local(), root = inst_.root();
  MakeDir(local + "/fonts/tfm/public");
  WriteFile(local + "/top.tfm", "");
  WriteFile(local + "/fonts/tfm/public/cmr10.tfm", "");
  // The same directory reached through a name in other letters.
  ASSERT_EQ(symlink(local.c_str(), (root + "/TEXMF-Local").c_str()), 0);
  struct Case {
    const char* name;
    std::string dir, file, block;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"the tree itself", local, "top.tfm", "./:\ntop.tfm\n", {}},
      {"three levels below",
       local + "/fonts/tfm/public",
       "cmr10.tfm",
       "./fonts/tfm/public:\ncmr10.tfm\n",
       {}},
      {"backslashes",
       local + "\\fonts\\tfm\\public",
       "cmr10.tfm",
       "./fonts/tfm/public:\ncmr10.tfm\n",
       {}},
      {"doubled slashes",
       local + "//fonts//tfm///public",
       "cmr10.tfm",
       "./fonts/tfm/public:\ncmr10.tfm\n",
       {}},
      {"another letter case",
       root + "/TEXMF-Local/fonts/tfm/public",
       "cmr10.tfm",
       "./fonts/tfm/public:\ncmr10.tfm\n",
       {}},
      {"relative to the start directory",
       "../texmf-local/fonts/tfm/public",
       "cmr10.tfm",
       "./fonts/tfm/public:\ncmr10.tfm\n",
       {}},
      {"tree marked !! in the search path",
       local,
       "top.tfm",
       "./:\ntop.tfm\n",
       {{"TEXMFDBS", "!!" + local}}},
  };
  // Blocks pile up from case to case. Comparing with the content read just before each run checks
  // that only this case's block was appended, for example "./:\ntop.tfm\n" for the tree itself.
  // Every spelling of fonts/tfm/public, whether with backslashes, doubled slashes, the link or a
  // relative path, must come out as "./fonts/tfm/public".
  for (const Case& c : cases) {
    std::string before = ReadFile(Db());
    RunResult r = inst_.Command({"glyfoupd", c.dir, c.file}, c.env);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(ReadFile(Db()), before + c.block) << c.name;
  }
}

TEST_F(UpdCommand, DirectoryBesideOrOutsideEveryTreeChangesNothing) {
  // texmf-localx begins with the text of the tree texmf-local but is not in it.
  std::string beside = inst_.root() + "/texmf-localx/fonts";
  MakeDir(beside);
  WriteFile(beside + "/x.tfm", "");
  WriteFile(inst_.home() + "/y.tfm", "");
  std::vector<std::string> trees = {inst_.dist(), inst_.local(), inst_.vartexfonts()};
  std::vector<std::string> before;
  for (const std::string& tree : trees) before.push_back(ReadFile(tree + "/ls-R"));
  // A directory outside every tree is a silent no-op, with status 0 and no output.
  for (const auto& [dir, file] :
       {std::pair{beside, "x.tfm"}, std::pair{inst_.home(), "y.tfm"}}) {
    RunResult r = inst_.Command({"glyfoupd", dir, file});
    EXPECT_EQ(r.status, 0) << dir;
    EXPECT_EQ(r.out + r.err, "") << dir;
  }
  for (size_t i = 0; i < trees.size(); ++i)
    EXPECT_EQ(ReadFile(trees[i] + "/ls-R"), before[i]);
  // No database is started in the look-alike directory either.
  EXPECT_FALSE(Exists(inst_.root() + "/texmf-localx/ls-R"));
}

TEST_F(UpdCommand, BuildsAMissingDatabaseAndAppendsAsWell) {
  std::string local = inst_.local();
  // With the database removed, glyfoupd must first build a whole one.
  ASSERT_EQ(unlink(Db().c_str()), 0);
  MakeDir(local + "/fonts");
  WriteFile(local + "/fonts/x.tfm", "");
  std::string top = Names(local);  // read before: the new ls-R does not list itself
  RunResult r = inst_.Command({"glyfoupd", local + "/fonts", "x.tfm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // x.tfm appears twice: once in the rebuilt listing's "./fonts" block, and once in the block
  // appended right after it.
  EXPECT_EQ(ReadFile(Db()), kLsRMagic + "\n/dev/null\n\n./:\n" + top +
                                "\n./fonts:\nx.tfm\n" + "./fonts:\nx.tfm\n");
}

TEST_F(UpdCommand, AcceptsOnlyTheTwoMagicLines) {
  WriteFile(inst_.local() + "/a.tfm", "");
  // This is the single refusal message expected for each rejected first line.
  std::string lacks = "glyfoupd: " + Db() + " lacks magic string `" + kLsRMagic + "'.\n";
  struct Case {
    const char* name;
    std::string content;
    bool accepted;
  } cases[] = {
      {"current magic", kLsRMagic + "\n/dev/null\n", true},
      {"older magic", "% ls-R -- maintained by Fabrikonls-R; do not change this line.\n",
       true},
      {"magic without newline", kLsRMagic, true},
      {"empty first line", "\n" + kLsRMagic + "\n", false},
      {"one letter in another case",
       "% LS-R -- filename database for kpathsea; do not change this line.\n", false},
      {"trailing blank", kLsRMagic + " \n", false},
  };
  for (const Case& c : cases) {
    WriteFile(Db(), c.content);
    RunResult r = inst_.Command({"glyfoupd", inst_.local(), "a.tfm"});
    // A rejected database ends the run with status 1 and is left byte for byte as it was. An
    // accepted one gets the "./:\na.tfm\n" block appended to its content.
    EXPECT_EQ(r.status, c.accepted ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, c.accepted ? "" : lacks) << c.name;
    EXPECT_EQ(ReadFile(Db()), c.accepted ? c.content + "./:\na.tfm\n" : c.content)
        << c.name;
  }
}

TEST_F(UpdCommand, RefusesWhatIsNoDirectoryOrNoFile) {
  std::string local = inst_.local();
  MakeDir(local + "/fonts");
  std::string before = ReadFile(Db());
  struct Case {
    std::string dir, file, err;
  } cases[] = {
      {local + "/missing", "a.tfm", "glyfoupd: " + local + "/missing not a directory.\n"},
      {"", "a.tfm", "glyfoupd: (empty) not a directory.\n"},
      {local, "absent.tfm", "glyfoupd: " + local + "/absent.tfm not a file.\n"},
      {inst_.root() + "//texmf-local", "fonts",
       "glyfoupd: " + local + "/fonts not a file.\n"},
      // Outside every tree as well: both must exist before any tree is looked for.
      {inst_.home() + "/missing", "a.tfm",
       "glyfoupd: " + inst_.home() + "/missing not a directory.\n"},
      {inst_.home(), "absent.tfm",
       "glyfoupd: " + inst_.home() + "/absent.tfm not a file.\n"},
  };
  for (const Case& c : cases) {
    RunResult r = inst_.Command({"glyfoupd", c.dir, c.file});
    EXPECT_EQ(r.status, 1) << c.dir;
    EXPECT_EQ(r.out, "") << c.dir;
    EXPECT_EQ(r.err, c.err) << c.dir;
  }
  // None of the refused runs changed the database.
  EXPECT_EQ(ReadFile(Db()), before);
}

TEST_F(UpdCommand, UnwritableDatabaseIsRefused) {
  // Root is needed to run as nobody. With an empty list, OpenToNobody opens nothing extra, so the
  // local ls-R stays unwritable for that user.
  GLYFO_REQUIRE(RequireRoot());
  WriteFile(inst_.local() + "/a.tfm", "");
  std::string before = ReadFile(Db());
  OpenToNobody(inst_, {});
  RunResult r = Launch(inst_, {"glyfoupd", inst_.local(), "a.tfm"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfoupd: " + Db() + " unwritable.\n");
  EXPECT_EQ(ReadFile(Db()), before);
}

}  // namespace
}  // namespace glyfo::test
