// glyfotfm in the hermetic test installation, and what real Metafont
// failures do to glyfotfm and glyfopk.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

// True when part occurs anywhere in text; an empty part always matches.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets its own Installation, filled in SetUp before any command runs.
class GlyfoTfmTest : public ::testing::Test {
 protected:
  void SetUp() override { FillEmptyTrees(inst_); }
  Installation inst_;
};

// No options: the Running line shows the mode ljfour and mag 1 that glyfotfm uses by default.
TEST_F(GlyfoTfmTest, MakesAValidTfmAndTheByProductPk) {
  GLYFO_REQUIRE(RequireTeXTools());
  RunResult r = inst_.Command({"glyfotfm", "gyrect10"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string tfm = inst_.dist() + "/fonts/tfm/public/glyfotest/gyrect10.tfm";
  EXPECT_EQ(r.out, tfm);
  RunResult pl = TfToPl(tfm);
  EXPECT_EQ(pl.status, 0) << pl.err;
  // The design size and at least one character entry in the property list show that the TFM is
  // readable and not empty.
  EXPECT_TRUE(Contains(pl.out, "(DESIGNSIZE R 10.0)")) << pl.out;
  EXPECT_TRUE(Contains(pl.out, "(CHARACTER C L")) << pl.out;
  EXPECT_TRUE(
      Contains(r.err,
               "glyfotfm: Running mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
               "gyrect10\"\n"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("glyfotfm: " + tfm + ": successfully generated.\n"))
      << r.err;

  // The PK that the same run made is installed too, without a result line.
  std::string pk = inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
  RunResult type = PkType(pk);
  EXPECT_EQ(type.status, 0) << type.err;
  EXPECT_TRUE(Contains(type.out, "(600 dpi)"));
  // Names are matched with a newline on both sides, so a longer name that merely contains
  // gyrect10.pk does not count.
  EXPECT_TRUE(Contains(ReadFile(inst_.dist() + "/ls-R"), "\ngyrect10.pk\n"));
  EXPECT_TRUE(Contains(ReadFile(inst_.dist() + "/ls-R"), "\ngyrect10.tfm\n"));
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

TEST_F(GlyfoTfmTest, NameForms) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::string tfm = inst_.dist() + "/fonts/tfm/public/glyfotest/gyrect10.tfm";
  bool made = false;
  // A .tfm suffix in either case and a leading directory are stripped, so all four forms name the
  // same font and the same result path.
  for (std::string form :
       {"gyrect10.tfm", "/some/dir/gyrect10.tfm", "gyrect10.TFM", "gyrect10"}) {
    SCOPED_TRACE(form);
    RunResult r = inst_.Command({"glyfotfm", form});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, tfm);
    // Only the first run makes the file; the others find it.
    EXPECT_EQ(Contains(r.err, " already exists.\n"), made) << r.err;
    // Set after the first run, so from the second run on the already-exists message is required.
    made = true;
  }
}

// A file that is already there is named, on standard error and in the
// result, as a fresh generation names it: with single separators, also when
// its directory comes from a search or a setting with doubled ones.
TEST_F(GlyfoTfmTest, ExistingFilesAreNamedAsFreshOnes) {
  GLYFO_REQUIRE(RequireTeXTools());
  // Doubled slashes at the start, the middle and the end; the result must still contain none.
  std::string dest = inst_.root() + "//dest//fonts/";
  struct Case {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {{"glyfotfm", "gyrect10"}, {}},
      // Without dosnames the PK directory is the one derived from the search.
      {{"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, {{"GY_FEATURES", ""}}},
      {{"glyfotfm", "--destdir", dest, "gyrect10"}, {}},
      {{"glyfopk", "--destdir", dest, "--dpi", "600", "--mag", "1", "gyrect10"},
       {{"GY_FEATURES", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
    // The first run generates, the second finds the file; both results must be identical and free
    // of //, and the second names it in the already-exists line.
    RunResult fresh = inst_.Command(c.argv, c.env);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out.find("//"), std::string::npos) << fresh.out;
    RunResult again = inst_.Command(c.argv, c.env);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, fresh.out);
    EXPECT_TRUE(Contains(again.err, c.argv[0] + ": " + fresh.out + " already exists.\n"))
        << again.err;
  }
}

TEST_F(GlyfoTfmTest, StrangePathsOnlyGiveAWarningAndAResult) {
  GLYFO_REQUIRE(RequireTeXTools());
  RunResult r = inst_.Command({"glyfotfm", "gystrange10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, inst_.dist() + "/fonts/tfm/public/glyfotest/gystrange10.tfm");
  EXPECT_TRUE(
      Contains(r.err,
               "glyfotfm: warning: `mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
               "gystrange10\"' caused strange path errors.\n"))
      << r.err;
  // The TFM still converts, so the warning did not stop the run.
  EXPECT_EQ(TfToPl(r.out).status, 0);
  // No log is left in the start directory, unlike after a real error.
  EXPECT_FALSE(Exists(inst_.home() + "/gystrange10.log"));
}

TEST_F(GlyfoTfmTest, RealErrorFailsAndLeavesTheLogInTheStartDirectory) {
  GLYFO_REQUIRE(RequireTeXTools());
  for (const char* command : {"glyfotfm", "glyfopk"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> argv = {command, "gybroken10"};
    // glyfopk gets --mag 1 and no --dpi, so it works at the base resolution.
    if (std::string(command) == "glyfopk") argv = {command, "--mag", "1", "gybroken10"};
    RunResult r = inst_.Command(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, std::string(command) +
                                    ": `mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
                                    "gybroken10\"' failed.\n"))
        << r.err;
    std::string log = inst_.home() + "/gybroken10.log";
    ASSERT_TRUE(Exists(log));
    EXPECT_TRUE(Contains(ReadFile(log), "! this font is broken on purpose."))
        << ReadFile(log);
    // Removed so the next command's check proves that its own run left a log.
    std::remove(log.c_str());
    EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
  }
  // Nothing was installed.
  for (const std::string& file : FilesBelow(inst_.root())) {
    EXPECT_FALSE(file.ends_with("gybroken10.tfm") || file.ends_with("gybroken10.pk"))
        << file;
  }
}

TEST_F(GlyfoTfmTest, MissingMetafontIsReportedWithItsLabel) {
  // PATH holds the installation's bin and two system directories, none of them with mf, so every
  // attempt to start it fails.
  std::map<std::string, std::string> env = {{"PATH", inst_.bin() + ":/usr/bin:/bin"}};
  RunResult r = inst_.Command({"glyfotfm", "gyrect10"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "glyfotfm: Running mf \"\\mode:=ljfour; mag:=1; nonstopmode; input gyrect10\"\n"
      "mf: No such file or directory\n");
  // glyfopk's mode query finds no mf either: the table decides, then the
  // generator can't be started.
  r = inst_.Command({"glyfopk", "--mag", "1", "gyrect10"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "pipe to mf: No such file or directory\n"
      "glyfopk: Mismatched mode ljfour and resolution 600; ignoring mode.\n"
      "glyfopk: Running mf \"\\mode:=ljfour; mag:=1; nonstopmode; input gyrect10\"\n"
      "mf: No such file or directory\n");
}

TEST_F(GlyfoTfmTest, FailingGftopk) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::string stand_ins = inst_.root() + "/stand-ins";
  // This gftopk prints one line on standard error and exits 2.
  WriteStandIn(stand_ins, "gftopk", "echo 'gftopk: broken on purpose' >&2\nexit 2\n");
  std::map<std::string, std::string> env = {
      {"PATH", stand_ins + ":" + inst_.Env()["PATH"]}};
  RunResult r = inst_.Command({"glyfotfm", "gyrect10"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(
      r.err.ends_with("gftopk: broken on purpose\n"
                      "glyfotfm: gftopk failed to make gyrect10.pk.\n"))
      << r.err;
  // The TFM stays installed.
  EXPECT_TRUE(Exists(inst_.dist() + "/fonts/tfm/public/glyfotest/gyrect10.tfm"));

  // glyfopk quotes the whole failed gftopk command, which reads the gf file from its current
  // directory.
  r = inst_.Command({"glyfopk", "--mag", "1", "gyrect10"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("glyfopk: `gftopk ./gyrect10.600gf gyrect10.pk' failed.\n"))
      << r.err;
  // Even after the failure no work directory is left behind.
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

}  // namespace
}  // namespace glyfo::test
