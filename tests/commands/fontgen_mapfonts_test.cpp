// glyfopk on real map lines: Latin Modern outlines, encodings, metrics and
// map entries rendered by the real ps2pk, with slant and extend as map files
// write them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pkfile.h"
#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

namespace fs = std::filesystem;

// The entry of `font` in the Latin Modern map files, as shipped.
std::string ShippedMapLine(const std::string& font) {
  for (const auto& file : fs::directory_iterator(LatinModernDir() + "/map/dvips/lm")) {
    std::istringstream lines(ReadFile(file.path().string()));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.starts_with(font + " ")) return line;
    }
  }
  ADD_FAILURE() << "no map line for " << font;
  return "";
}

// Character widths of a TFM file in design-size units, by character code,
// as tftopl prints them.
std::map<int, double> TfmWidths(const std::string& tfm) {
  RunResult pl = TfToPl(tfm);
  EXPECT_EQ(pl.status, 0) << pl.err;
  std::map<int, double> widths;
  std::istringstream lines(pl.out);
  std::string line;
  int code = -1;
  while (std::getline(lines, line)) {
    if (line.starts_with("(CHARACTER C ")) {
      code = static_cast<unsigned char>(line[13]);
    } else if (line.starts_with("(CHARACTER O ")) {
      code = static_cast<int>(std::strtol(line.c_str() + 13, nullptr, 8));
    } else if (size_t at = line.find("(CHARWD R ");
               at != std::string::npos && code >= 0) {
      widths[code] = std::strtod(line.c_str() + at + 10, nullptr);
    }
  }
  return widths;
}

pkview::PkFont ReadPk(const std::string& path) {
  pkview::PkFont font;
  std::string error;
  EXPECT_TRUE(pkview::ReadPkFile(path, &font, &error)) << path << ": " << error;
  return font;
}

class GlyfoPkMapFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
    FillEmptyTrees(inst_);
    std::string lm = LatinModernDir();
    const std::pair<std::string, std::string> files[] = {
        {"type1/public/lm", "lmr10.pfb"},  {"enc/dvips/lm", "lm-rm.enc"},
        {"enc/dvips/lm", "lm-cs.enc"},     {"tfm/public/lm", "rm-lmr10.tfm"},
        {"tfm/public/lm", "cs-lmr10.tfm"}, {"afm/public/lm", "lmr10.afm"},
    };
    for (const auto& [dir, name] : files) {
      MakeDir(inst_.dist() + "/fonts/" + dir);
      fs::copy_file(lm + "/" + dir + "/" + name,
                    inst_.dist() + "/fonts/" + dir + "/" + name);
    }
    // The shipped entries, and variants of the upright font slanted and
    // extended in the header the way map files write it.
    std::string rm = ShippedMapLine("rm-lmr10");
    std::string tail = rm.substr(rm.find(" <"));
    std::string map = inst_.dist() + "/dvips/glyfotest/psfonts.map";
    WriteFile(map, ReadFile(map) + rm + "\n" + ShippedMapLine("cs-lmr10") + "\n" +
                       "rm-lmr10-sl LMRoman10-Regular \" .167 SlantFont enclmrm "
                       "ReEncodeFont \"" +
                       tail + "\n" +
                       "rm-lmr10-bs LMRoman10-Regular \"enclmrm ReEncodeFont -.167 "
                       "SlantFont\"" +
                       tail + "\n" +
                       "rm-lmr10-ex LMRoman10-Regular \" .82 ExtendFont enclmrm "
                       "ReEncodeFont \"" +
                       tail + "\n");
    inst_.RefreshDatabases();
    // The converter is the real ps2pk, behind a stand-in that records the
    // arguments it was given.
    stand_ins_ = inst_.root() + "/stand-ins";
    record_ = inst_.root() + "/argv";
    WriteStandIn(stand_ins_, "ps2pk",
                 "for a in \"$@\"; do echo \"$a\"; done > " + record_ + "\nexec " +
                     ToolsDir() + "/ps2pk \"$@\"\n");
  }

  RunResult Pk(const std::string& font) {
    return inst_.Command(
        {"glyfopk", "--dpi", "600", "--bdpi", "600", font},
        {{"PATH", stand_ins_ + ":" + inst_.Env()["PATH"]}, {"ps_to_pk", "ps2pk"}});
  }

  std::vector<std::string> Recorded() {
    std::vector<std::string> words;
    std::istringstream lines(ReadFile(record_));
    std::string line;
    while (std::getline(lines, line)) words.push_back(line);
    return words;
  }

  Installation inst_;
  std::string stand_ins_, record_;
};

TEST_F(GlyfoPkMapFontsTest, RealEntriesGiveFontsWithTheMetricsWidths) {
  struct Case {
    std::string font;
    std::vector<std::string> options;  // after -v -X600 -R600
    std::string tfm;                   // the metrics the widths come from
    double extend;
  };
  const Case cases[] = {
      {"rm-lmr10", {"-elm-rm.enc"}, "rm-lmr10.tfm", 1.0},
      {"cs-lmr10", {"-elm-cs.enc"}, "cs-lmr10.tfm", 1.0},
      {"rm-lmr10-sl", {"-S", ".167", "-elm-rm.enc"}, "rm-lmr10.tfm", 1.0},
      {"rm-lmr10-bs", {"-S", "-.167", "-elm-rm.enc"}, "rm-lmr10.tfm", 1.0},
      {"rm-lmr10-ex", {"-E.82", "-elm-rm.enc"}, "rm-lmr10.tfm", 0.82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    RunResult r = Pk(c.font);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> argv = {"-v", "-X600", "-R600"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"lmr10.pfb", c.font + ".600pk"});
    EXPECT_EQ(Recorded(), argv);

    pkview::PkFont pk = ReadPk(r.out);
    EXPECT_EQ(pkview::Resolution(pk), 600);
    std::map<int, double> tfm = TfmWidths(inst_.dist() + "/fonts/tfm/public/lm/" + c.tfm);
    int compared = 0;
    for (const pkview::PkGlyph& glyph : pk.glyphs) {
      auto it = tfm.find(static_cast<int>(glyph.code));
      if (it == tfm.end()) continue;
      double width = glyph.tfm_width / double(1 << 20);
      EXPECT_NEAR(width, it->second * c.extend, 0.001) << "character " << glyph.code;
      ++compared;
    }
    // The encoding was applied: most of the metrics' characters are there.
    EXPECT_GT(compared, 100) << pk.glyphs.size() << " glyphs, " << tfm.size()
                             << " in TFM";
  }
}

// The slant changes the shapes: the slanted rasters of the letters differ
// from the upright ones, and lean the way the sign says.
TEST_F(GlyfoPkMapFontsTest, SlantedFontsLeanTheWayTheirEntrySays) {
  std::map<std::string, pkview::PkFont> fonts;
  for (const char* font : {"rm-lmr10", "rm-lmr10-sl", "rm-lmr10-bs"}) {
    RunResult r = Pk(font);
    ASSERT_EQ(r.status, 0) << r.err;
    fonts[font] = ReadPk(r.out);
  }
  // The stem of "l" (no serif at a quarter and at three quarters of its
  // height): how far right its upper point lies of its lower one, in pixels.
  auto lean = [](const pkview::PkFont& font) {
    for (const pkview::PkGlyph& glyph : font.glyphs) {
      if (glyph.code != 'l') continue;
      size_t quarter = glyph.rows.size() / 4;
      int upper = static_cast<int>(glyph.rows[quarter].find('#'));
      int lower = static_cast<int>(glyph.rows[glyph.rows.size() - 1 - quarter].find('#'));
      return upper - lower;
    }
    ADD_FAILURE() << "no l";
    return 0;
  };
  // Half of the stem's 58 rows at a slant of .167 is about 5 pixels.
  EXPECT_LE(std::abs(lean(fonts["rm-lmr10"])), 1);
  EXPECT_GE(lean(fonts["rm-lmr10-sl"]), 4);
  EXPECT_LE(lean(fonts["rm-lmr10-bs"]), -4);  // leaning back
}

}  // namespace
}  // namespace glyfo::test
