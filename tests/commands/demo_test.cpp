// README command 1 (scripts/demo) on the sample installation of examples/:
// it must end with status 0 and show the glyphs that the sample font draws.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "support/testenv.h"

namespace glyfo {
namespace {

using test::RunResult;
using test::TempDir;

std::string BuildDir() {
  std::string binary = test::GlyfoBinary();
  return binary.substr(0, binary.rfind('/'));
}

RunResult RunDemo(const std::string& scratch) {
  test::LaunchOptions options;
  options.env = {{"GLYFO_DEMO_SETUP", "0"},
                 {"GLYFO_BUILD_DIR", BuildDir()},
                 {"GLYFO_DEMO_DIR", scratch}};
  options.unset = {"TEXMFCNF", "TEXMFMAIN", "VARTEXFONTS", "GY_GLYFO_CNF"};
  return test::Run({"bash", test::SourceDir() + "/scripts/demo"}, options);
}

// One glyph as pkview prints it.
struct Glyph {
  int width = 0, height = 0, hoff = 0, voff = 0, dx = 0;
  std::vector<std::string> rows;
  int Depth() const { return height - 1 - voff; }  // rows below the baseline
  bool Black(int row, int column) const { return rows[row][column] == '#'; }
  int InkInRow(int row) const {
    int n = 0;
    for (char c : rows[row]) n += c == '#';
    return n;
  }
  int InkRuns(int row) const {  // separate stretches of black in a row
    int runs = 0;
    for (size_t i = 0; i < rows[row].size(); ++i) {
      runs += rows[row][i] == '#' && (i == 0 || rows[row][i - 1] != '#');
    }
    return runs;
  }
};

// The glyphs of the pkview listing that starts with the line "PATH: ...".
std::map<char, Glyph> GlyphsShown(const std::string& out, const std::string& path) {
  std::map<char, Glyph> glyphs;
  size_t start = out.find("\n" + path + ": ");
  if (start == std::string::npos) return glyphs;
  std::istringstream in(out.substr(start + 1));
  std::string line;
  std::getline(in, line);
  Glyph* current = nullptr;
  while (std::getline(in, line) && line.rfind("== ", 0) != 0) {
    unsigned code;
    char letter;
    Glyph g;
    if (std::sscanf(line.c_str(), "char %u '%c': %dx%d pixels, hoff %d, voff %d, dx %d",
                    &code, &letter, &g.width, &g.height, &g.hoff, &g.voff, &g.dx) == 7) {
      current = &(glyphs[letter] = g);
    } else if (current && !line.empty()) {
      current->rows.push_back(line);
    }
  }
  return glyphs;
}

// Pixels at 600 dpi for a length in points.
int Px(double points) {
  return static_cast<int>(std::lround(points * 600 / 72.27));
}

class DemoTest : public ::testing::Test {
 protected:
  // The demo runs once for all the tests below, when it can run at all.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    if (test::HaveTeXTools() && test::HaveFonts())
      result_ = new RunResult(RunDemo(Scratch()));
  }
  void SetUp() override {
    test::RequireTeXTools();
    test::RequireFonts();
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  static std::string Scratch() { return dir_->path() + "/demo"; }
  static TempDir* dir_;
  static RunResult* result_;
};
TempDir* DemoTest::dir_ = nullptr;
RunResult* DemoTest::result_ = nullptr;

TEST_F(DemoTest, NamesMakesAndRegistersTheSampleFont) {
  ASSERT_EQ(result_->status, 0) << result_->out << result_->err;
  const std::string dist = Scratch() + "/texmf-dist/fonts";
  const std::string pk = dist + "/pk/ljfour/public/gydemo/dpi600/gydr6.pk";
  // glyfonam's line, then glyfopk's result: the same PK path.
  EXPECT_NE(result_->out.find("\n" + pk + ":" + dist + "/tfm/public/gydemo/gydr6.tfm:" +
                              dist + "/source/public/gydemo/gydr6.mf\n"),
            std::string::npos)
      << result_->out;
  EXPECT_NE(result_->out.find("\nresult: " + pk + "\n"), std::string::npos);
  EXPECT_TRUE(test::Exists(pk));
  EXPECT_NE(test::ReadFile(Scratch() + "/texmf-dist/ls-R")
                .find("./fonts/pk/ljfour/public/gydemo/dpi600:\ngydr6.pk\n"),
            std::string::npos);
  // No warning from kpathsea or glyfo anywhere in the run.
  EXPECT_EQ(result_->out.find("warning"), std::string::npos) << result_->out;
  EXPECT_EQ(result_->err, "");
}

TEST_F(DemoTest, ShownGlyphsAreTheLettersDrawn) {
  ASSERT_EQ(result_->status, 0) << result_->err;
  std::map<char, Glyph> g = GlyphsShown(
      result_->out,
      Scratch() + "/texmf-dist/fonts/pk/ljfour/public/gydemo/dpi600/gydr6.pk");
  ASSERT_EQ(g.size(), 5u) << result_->out;
  const double size = 6;  // points
  const int x_height = Px(0.45 * size), ascender = Px(0.72 * size),
            depth = Px(0.22 * size);
  for (char c : std::string("glyfo")) {
    SCOPED_TRACE(std::string(1, c));
    ASSERT_EQ(static_cast<int>(g[c].rows.size()), g[c].height);
    for (const std::string& row : g[c].rows)
      ASSERT_EQ(static_cast<int>(row.size()), g[c].width);
  }
  // Escapements are the widths the font program gives, in units of size/18.
  EXPECT_EQ(g['o'].dx, Px(10 * size / 18));
  EXPECT_EQ(g['l'].dx, Px(5 * size / 18));
  EXPECT_EQ(g['f'].dx, Px(7 * size / 18));
  EXPECT_EQ(g['y'].dx, Px(9 * size / 18));
  EXPECT_EQ(g['g'].dx, Px(10 * size / 18));

  // o: a ring standing on the baseline, x-height tall, hollow in the middle.
  const Glyph& o = g['o'];
  EXPECT_NEAR(o.height, x_height, 1);
  EXPECT_EQ(o.Depth(), 0);
  int mid_row = o.height / 2, mid_col = o.width / 2;
  EXPECT_FALSE(o.Black(mid_row, mid_col));
  EXPECT_EQ(o.InkRuns(mid_row), 2);
  EXPECT_TRUE(o.Black(mid_row, 0) || o.Black(mid_row, 1));
  EXPECT_TRUE(o.Black(mid_row, o.width - 1) || o.Black(mid_row, o.width - 2));
  EXPECT_TRUE(o.Black(0, mid_col) || o.Black(1, mid_col));
  EXPECT_TRUE(o.Black(o.height - 1, mid_col) || o.Black(o.height - 2, mid_col));

  // l: one upright stroke of ascender height, ink in every row.
  const Glyph& l = g['l'];
  EXPECT_NEAR(l.height, ascender, 1);
  EXPECT_EQ(l.Depth(), 0);
  EXPECT_LT(l.width, 8);
  for (int row = 0; row < l.height; ++row) EXPECT_GT(l.InkInRow(row), 0) << row;

  // f: the stem as tall as l, with a crossbar at the x-height several stems wide.
  const Glyph& f = g['f'];
  EXPECT_NEAR(f.height, ascender, 1);
  int stem = f.InkInRow(f.height - 3), widest = 0, widest_row = 0;
  for (int row = 0; row < f.height; ++row) {
    if (f.InkInRow(row) > widest) widest = f.InkInRow(row), widest_row = row;
  }
  EXPECT_GE(widest, 3 * stem);
  EXPECT_NEAR(f.voff - widest_row, x_height, 3);  // crossbar height above the baseline

  // y and g: descenders below the baseline.
  EXPECT_NEAR(g['y'].Depth(), depth, 1);
  EXPECT_NEAR(g['g'].Depth(), depth, 1);
  EXPECT_NEAR(g['y'].voff + 1, x_height, 1);
  // y: two arms apart at the top, joined into one stroke at the baseline.
  const Glyph& y = g['y'];
  EXPECT_EQ(y.InkRuns(2), 2);
  EXPECT_EQ(y.InkRuns(y.voff), 1);
  // g: a closed bowl above the baseline: white inside, ink left and right.
  const Glyph& gg = g['g'];
  int bowl = gg.voff / 2;
  EXPECT_FALSE(gg.Black(bowl, gg.width / 2 - 2));
  EXPECT_GT(gg.InkInRow(bowl), 0);
  EXPECT_TRUE(gg.Black(bowl, 0) || gg.Black(bowl, 1));
}

TEST_F(DemoTest, PostScriptFontGoesThroughTheMapsAndPs2pk) {
  ASSERT_EQ(result_->status, 0) << result_->err;
  // No file of uhvr8a lies in a tfm or source directory, so the Fontname
  // maps name its place below VARTEXFONTS: u is urw, hv is sans.
  const std::string pk =
      Scratch() + "/texmf-var/fonts/pk/modeless/urw/sans/dpi600/uhvr8a.pk";
  EXPECT_NE(result_->out.find("\nresult: " + pk + "\n"), std::string::npos)
      << result_->out;
  std::map<char, Glyph> g = GlyphsShown(result_->out, pk);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_GT(g['g'].Depth(), 0);
  EXPECT_NE(
      test::ReadFile(Scratch() + "/glyfopk.err").find("Running ps2pk -v -X600 -R600"),
      std::string::npos);
}

TEST(DemoScratchTest, RerunsButNeverRemovesADirectoryItDidNotMake) {
  GLYFO_REQUIRE(test::RequireTeXTools(), test::RequireFonts());
  TempDir dir;
  RunResult first = RunDemo(dir / "demo");
  ASSERT_EQ(first.status, 0) << first.err;
  test::WriteFile(dir / "demo/texmf-var/fonts/stale", "left by the first run");
  RunResult second = RunDemo(dir / "demo");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(test::Exists(dir / "demo/texmf-var/fonts/stale"));

  test::WriteFile(dir / "mine/keep", "not the demo's");
  RunResult refused = RunDemo(dir / "mine");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("was not made by the demo"), std::string::npos)
      << refused.err;
  EXPECT_EQ(test::ReadFile(dir / "mine/keep"), "not the demo's");
}

}  // namespace
}  // namespace glyfo
