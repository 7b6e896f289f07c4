// Tests of the PK reader: hand-assembled files for each packing and header
// form, corrupt files, and a font drawn by the real Metafont and gftopk.
#include "pkfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "support/requirements.h"

namespace pkview {
namespace {

using Bytes = std::initializer_list<int>;

std::string Raw(Bytes bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Preamble with the comment "t", design size 10pt, checksum 0, and
// hppp = vppp = 600/72.27 pixels per point (544138 / 2^16).
std::string Preamble() {
  return Raw({247, 89, 1,    't',  0x00, 0xA0, 0x00, 0x00, 0,    0,
              0,   0,  0x00, 0x08, 0x4D, 0x8A, 0x00, 0x08, 0x4D, 0x8A});
}

// Character packets below give their length as the number of bytes that
// follow the character code: 8 + raster (short form), 13 + raster (extended
// short), 28 + raster (long).
std::string Font(const std::string& body) {
  return Preamble() + body + Raw({245});
}

PkFont Decode(const std::string& data) {
  PkFont font;
  std::string error;
  EXPECT_TRUE(DecodePk(data, &font, &error)) << error;
  return font;
}

using Rows = std::vector<std::string>;

TEST(PkDecode, PreambleFields) {
  PkFont font = Decode(Font(""));
  EXPECT_EQ(font.comment, "t");
  EXPECT_EQ(font.design_size, 10u << 20);
  EXPECT_EQ(Resolution(font), 600);
  EXPECT_TRUE(font.glyphs.empty());
}

TEST(PkDecode, ShortFormBitmap) {
  // dyn_f 14: plain bitmap, 3x2, rows #.# and .#. packed as 101010(00).
  PkFont font = Decode(Font(Raw({0xE0, 9, 'A', 0, 0x80, 0, 4, 3, 2, 0xFF, 2, 0xA8})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  const PkGlyph& g = font.glyphs[0];
  EXPECT_EQ(g.code, 65u);
  EXPECT_EQ(g.tfm_width, 0x8000u);
  EXPECT_EQ(g.dx, 4);
  EXPECT_EQ(g.hoff, -1);  // one-byte offsets are signed
  EXPECT_EQ(g.voff, 2);
  EXPECT_EQ(g.rows, (Rows{"#.#", ".#."}));
  EXPECT_EQ(RenderGlyph(g), "char 65 'A': 3x2 pixels, hoff -1, voff 2, dx 4\n#.#\n.#.\n");
}

TEST(PkDecode, RunLengthWithRepeatedRow) {
  // dyn_f 5, black first; 4x4 frame: black 5, repeat 1, white 2, black 5.
  PkFont font =
      Decode(Font(Raw({0x58, 11, 'O', 0, 0, 0, 4, 4, 4, 0, 3, 0x5E, 0x12, 0x50})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  EXPECT_EQ(font.glyphs[0].rows, (Rows{"####", "#..#", "#..#", "####"}));
}

TEST(PkDecode, RunLengthLargeCountsAndRepeatCount) {
  // dyn_f 1, white first, 250x3: white 200 (three-nybble number 0 1 6),
  // repeat count 2 (E, then the two-nybble 2 0), black 50 (two nybbles 5 0).
  PkFont font = Decode(
      Font(Raw({0x10, 12, 'x', 0, 0, 0, 250, 250, 3, 0, 2, 0x01, 0x6E, 0x20, 0x50})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  std::string row = std::string(200, '.') + std::string(50, '#');
  EXPECT_EQ(font.glyphs[0].rows, (Rows{row, row, row}));
}

TEST(PkDecode, RepeatOneNybbleAndRunsAcrossRows) {
  // dyn_f 3, white first, 2x3: white 1, [15] black 2 spans rows 1 and 2 and
  // repeats row 1 once, then white 1: ".#" ".#" "#.".
  // Nybbles: 1 F 2 1 -> bytes 0x1F 0x21.
  PkFont font = Decode(Font(Raw({0x30, 10, 'r', 0, 0, 0, 2, 2, 3, 0, 2, 0x1F, 0x21})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  EXPECT_EQ(font.glyphs[0].rows, (Rows{".#", ".#", "#."}));
}

TEST(PkDecode, ExtendedAndLongHeaders) {
  // Extended short form (flag low bits 4): two-byte fields; then the long
  // form (7): four-byte fields and dx scaled by 2^16. Both 2x1 bitmaps "#.".
  std::string extended =
      Raw({0xE4, 0, 14, 'e', 0, 0, 0, 0, 7, 0, 2, 0, 1, 0xFF, 0xFE, 0, 0, 0x80});
  std::string long_form =
      Raw({0xE7, 0, 0, 0, 29, 0, 0, 1, 0x2C, 0, 0, 0, 0, 0, 3, 0x80, 0, 0, 0,
           0,    0, 0, 0, 0,  2, 0, 0, 0,    1, 0, 0, 0, 0, 0, 0,    0, 0, 0x80});
  PkFont font = Decode(Font(extended + long_form));
  ASSERT_EQ(font.glyphs.size(), 2u);
  EXPECT_EQ(font.glyphs[0].code, 'e');
  EXPECT_EQ(font.glyphs[0].dx, 7);
  EXPECT_EQ(font.glyphs[0].hoff, -2);
  EXPECT_EQ(font.glyphs[0].rows, (Rows{"#."}));
  EXPECT_EQ(font.glyphs[1].code, 300u);
  EXPECT_EQ(font.glyphs[1].dx, 4);  // 3.5 pixels, rounded
  EXPECT_EQ(font.glyphs[1].rows, (Rows{"#."}));
}

TEST(PkDecode, SpecialsAndNoOpsAreSkipped) {
  std::string specials =
      Raw({240, 3, 'a', 'b', 'c', 241, 0, 1, 'z', 244, 1, 2, 3, 4, 246});
  std::string glyph = Raw({0xE0, 9, 'A', 0, 0, 0, 1, 1, 1, 0, 0, 0x80});
  PkFont font = Decode(Font(specials + glyph + Raw({246})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  EXPECT_EQ(font.glyphs[0].rows, (Rows{"#"}));
}

TEST(PkDecode, EmptyGlyphHasNoRaster) {
  PkFont font = Decode(Font(Raw({0xE0, 8, ' ', 0, 0, 0, 3, 0, 0, 0, 0})));
  ASSERT_EQ(font.glyphs.size(), 1u);
  EXPECT_TRUE(font.glyphs[0].rows.empty());
}

TEST(PkDecode, CorruptFilesAreRefused) {
  const std::string ok_glyph = Raw({0xE0, 9, 'A', 0, 0, 0, 1, 1, 1, 0, 0, 0x80});
  struct Case {
    const char* what;
    std::string data;
    const char* reason;
  } cases[] = {
      {"empty file", "", "no PK preamble"},
      {"wrong identification byte", Raw({247, 90}), "no PK preamble"},
      {"preamble cut short", Preamble().substr(0, 10), "truncated preamble"},
      {"no postamble", Preamble() + ok_glyph, "without a postamble"},
      {"undefined command", Preamble() + Raw({250}), "undefined command byte 250"},
      {"packet longer than the file",
       Preamble() + Raw({0xE0, 200, 'A', 0, 0, 0, 1, 1, 1, 0, 0, 0x80}),
       "past the end of the file"},
      {"header cut short", Preamble() + Raw({0xE7, 0, 0}), "truncated character header"},
      {"bitmap shorter than the glyph",
       Font(Raw({0xE0, 9, 'A', 0, 0, 0, 8, 8, 2, 0, 0, 0xFF})), "truncated bitmap"},
      {"runs beyond the last row",
       Font(Raw({0x58, 9, 'A', 0, 0, 0, 1, 1, 1, 0, 0, 0x55})),
       "past the character's last row"},
      {"runs end before the last row",
       Font(Raw({0x58, 9, 'A', 0, 0, 0, 1, 4, 4, 0, 0, 0x10})), "run-length raster"},
      {"nested repeat counts",
       Font(Raw({0x58, 10, 'A', 0, 0, 0, 1, 1, 1, 0, 0, 0xEE, 0x11})),
       "run-length raster"},
      {"absurd size",
       Font(Raw({0xE7, 0, 0,    0, 29, 0, 0,    0, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0,    0, 0x40, 0, 0,  0, 0x40, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
       "impossible character header"},
  };
  for (const Case& c : cases) {
    PkFont font;
    std::string error;
    EXPECT_FALSE(DecodePk(c.data, &font, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// Runs a program with arguments in `dir`; returns its exit status.
int RunIn(const std::string& dir, std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout))
      _exit(126);
    // No texmf.cnf is needed: the search paths point at the current directory.
    setenv("MFINPUTS", ".", 1);
    setenv("GFFONTS", ".", 1);
    setenv("TEXMFCNF", ".", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PkDecode, ReadsWhatMetafontDrew) {
  GLYFO_REQUIRE(glyfo::test::RequireTeXTools());
  // Metafont without any macro package draws a 40x30 frame with a 20x10
  // hole and a 5-pixel diagonal; gftopk packs them (run-length for the
  // frame, whichever is shorter for the diagonal).
  char dir[] = "/tmp/pkfile-testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/t.mf")
      << "delimiters (); picture currentpicture;\n"
         "tracingstats:=0; fontmaking:=1; designsize:=10; hppp:=600/72.27; vppp:=hppp;\n"
         "def -- = {curl 1}..{curl 1} enddef;\n"
         "def box(expr x, y, w, h) = (x,y)--(x+w,y)--(x+w,y+h)--(x,y+h)--cycle enddef;\n"
         "charcode:=79; charwd:=4; charht:=3; chardp:=0; charic:=0; chardx:=42;\n"
         "currentpicture:=nullpicture;\n"
         "addto currentpicture contour box(0,0,40,30);\n"
         "addto currentpicture contour box(10,10,20,10) withweight -1;\n"
         "shipout currentpicture;\n"
         "charcode:=47; charwd:=1; charht:=1; chardp:=0; chardx:=6;\n"
         "currentpicture:=nullpicture;\n"
         "for i=0 step 1 until 4: addto currentpicture contour box(i,i,1,1); endfor\n"
         "shipout currentpicture;\n"
         "end\n";
  std::ofstream(std::string(dir) + "/texmf.cnf") << "% nothing to configure\n";
  std::string tools = glyfo::test::ToolsDir();
  ASSERT_EQ(RunIn(dir, {tools + "/mf", "-ini", "\\batchmode; input t"}), 0);
  ASSERT_EQ(RunIn(dir, {tools + "/gftopk", "t.600gf", "t.pk"}), 0);

  PkFont font;
  std::string error;
  ASSERT_TRUE(ReadPkFile(std::string(dir) + "/t.pk", &font, &error)) << error;
  EXPECT_EQ(Resolution(font), 600);
  ASSERT_EQ(font.glyphs.size(), 2u);

  const PkGlyph& frame = font.glyphs[0];
  EXPECT_EQ(frame.code, 79u);
  EXPECT_EQ(frame.dx, 42);
  ASSERT_EQ(frame.width, 40);
  ASSERT_EQ(frame.height, 30);
  EXPECT_EQ(frame.hoff, 0);
  EXPECT_EQ(frame.voff, 29);  // the top row is 29 rows above the baseline row
  for (int y = 0; y < 30; ++y) {
    int from_bottom = 29 - y;
    std::string expect(40, '#');
    if (from_bottom >= 10 && from_bottom < 20) expect.replace(10, 20, 20, '.');
    EXPECT_EQ(frame.rows[y], expect) << "row " << y;
  }

  const PkGlyph& slash = font.glyphs[1];
  EXPECT_EQ(slash.rows, (Rows{"....#", "...#.", "..#..", ".#...", "#...."}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pkview
