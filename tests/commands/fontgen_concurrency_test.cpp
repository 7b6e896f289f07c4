// glyfopk runs started together, and runs interrupted while Metafont works.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// Each test gets its own Installation, whose trees SetUp fills before the test body runs, so tests
// share no files.
class GlyfoPkTogetherTest : public ::testing::Test {
 protected:
  void SetUp() override { FillEmptyTrees(inst_); }
  Installation inst_;
};

// All eight identical runs are launched before the first Wait, so they overlap; each must still
// succeed and print the same path, and afterwards exactly one PK file may exist, with no
// temporaries or work directories left behind.
TEST_F(GlyfoPkTogetherTest, SameFontEightTimes) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::vector<std::unique_ptr<Launched>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::make_unique<Launched>(
        inst_,
        std::vector<std::string>{"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}));
  }
  // The single path every run must print on stdout: the dist tree, mode ljfour, directory dpi600.
  std::string path =
      inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
  for (auto& run : runs) {
    RunResult r = run->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path);
  }
  RunResult type = PkType(path);
  EXPECT_EQ(type.status, 0) << type.err;
  // The directory part of the path, up to its last '/', which must hold only gyrect10.pk, with no
  // second or half-written copy from the concurrent writers.
  std::string dir = path.substr(0, path.rfind('/'));
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"gyrect10.pk"});
  EXPECT_EQ(Temporaries(inst_.root()), std::vector<std::string>());
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

TEST_F(GlyfoPkTogetherTest, EightFontsAtOnce) {
  GLYFO_REQUIRE(RequireTeXTools());
  // Eight resolutions of one font: eight different PK files in one tree.
  std::vector<std::unique_ptr<Launched>> runs;
  std::vector<std::string> dpis;
  for (int i = 0; i < 8; ++i) {
    // Resolutions run 600, 700, … 1300, and the magnification is that value over 600; for example,
    // i = 1 gives --dpi 700 --mag 700/600.
    dpis.push_back(std::to_string(600 + 100 * i));
    std::string mag = dpis.back() + "/600";
    runs.push_back(std::make_unique<Launched>(
        inst_, std::vector<std::string>{"glyfopk", "--dpi", dpis.back(), "--mag", mag,
                                        "gyrect10"}));
  }
  // And four different fonts from the outline and Metafont routes.
  std::vector<std::unique_ptr<Launched>> others;
  // These runs set ps_to_pk to ps2pk in their environment, unlike the gyrect10 runs above.
  for (const char* font : {"gystrange10", "gyurw8a"}) {
    others.push_back(std::make_unique<Launched>(
        inst_, std::vector<std::string>{"glyfopk", "--dpi", "600", "--mag", "1", font},
        LaunchOptions{.env = {{"ps_to_pk", "ps2pk"}}}));
  }
  std::string ls_r = inst_.dist() + "/ls-R";
  for (size_t i = 0; i < runs.size(); ++i) {
    RunResult r = runs[i]->Wait();
    // ASSERT ends the test at the first failed run, since its output path is then useless for the
    // checks that follow.
    ASSERT_EQ(r.status, 0) << r.err;
    // runs[i] and dpis[i] were pushed together, so the index pairs each run with the directory it
    // must land in.
    EXPECT_TRUE(r.out.ends_with("/dpi" + dpis[i] + "/gyrect10.pk")) << r.out;
    EXPECT_EQ(PkType(r.out).status, 0);
  }
  std::vector<std::string> paths;
  for (auto& run : others) {
    RunResult r = run->Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    paths.push_back(r.out);
  }
  // Every file has its entry under its own directory in its tree's ls-R.
  std::string text = ReadFile(ls_r);
  for (const std::string& dpi : dpis) {
    // ls-R lists a directory as a "./path:" header line followed by its files, so this checks that
    // gyrect10.pk is the first name under that header.
    std::string dir = "./fonts/pk/ljfour/public/glyfotest/dpi" + dpi + ":\n";
    EXPECT_NE(text.find(dir + "gyrect10.pk\n"), std::string::npos) << dir;
  }
  for (const std::string& path : paths) {
    // rfind(prefix, 0) == 0 is a prefix test: a file under the dist tree must appear in that
    // tree's ls-R, and any other file in the vartexfonts tree's ls-R.
    std::string tree =
        path.rfind(inst_.dist(), 0) == 0 ? inst_.dist() : inst_.vartexfonts();
    std::string entry = "\n" + path.substr(path.rfind('/') + 1) + "\n";
    EXPECT_NE(ReadFile(tree + "/ls-R").find(entry), std::string::npos) << path;
  }
  EXPECT_EQ(Temporaries(inst_.root()), std::vector<std::string>());
}

// A slow Metafont: the mode query goes to the real one, a generation run
// marks that it started and then sleeps.
class GlyfoPkInterruptTest : public GlyfoPkTogetherTest,
                             public ::testing::WithParamInterface<int> {};

TEST_P(GlyfoPkInterruptTest, SignalWhileMetafontRunsEndsTheRunWithStatusThree) {
  std::string stand_ins = inst_.root() + "/stand-ins";
  std::string mark = inst_.root() + "/mf-started";
  WriteStandIn(stand_ins, "mf",
               "case \"$1\" in\n"
               "  *nonstopmode*) touch " +
                   mark +
                   "; : > gyrect10.600gf; exec sleep 30;;\n"
                   "  *) exec " +
                   ToolsDir() +
                   "/mf \"$@\";;\n"
                   "esac\n");
  Launched run(inst_, {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"},
               {.env = {{"PATH", stand_ins + ":" + inst_.Env()["PATH"]}}});
  // Polls for at most 1000 × 10 ms, or about ten seconds, until the generation run has started.
  for (int i = 0; i < 1000 && !Exists(mark); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Exists(mark));
  auto sent = std::chrono::steady_clock::now();
  // The signal goes to glyfopk itself, not to the sleeping mf; finishing in under a second shows
  // it does not wait out the 30-second sleep.
  kill(run.pid(), GetParam());
  RunResult r = run.Wait();
  auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took, std::chrono::seconds(1));
  // An interrupted run must exit with status 3, print nothing, and leave no work directory,
  // temporary or gyrect10.pk anywhere in the installation.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
  EXPECT_EQ(Temporaries(inst_.root()), std::vector<std::string>());
  for (const std::string& file : FilesBelow(inst_.root())) {
    EXPECT_FALSE(file.ends_with("gyrect10.pk")) << file;
  }
}

// The interrupt test runs once for each of the three signals.
INSTANTIATE_TEST_SUITE_P(Signals, GlyfoPkInterruptTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace glyfo::test
