// Whether PK and TFM files are whole: real files made by Metafont and
// gftopk, every prefix of them, and hand-made files of each PK command.
#include "fontgen/fontcheck.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mfbase.h"
#include "support/requirements.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

// A TFM and a PK of the test font, made once by glyfotfm.
class FontCheckTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite and shares its files with every test: it fills the
  // installation's empty trees, runs glyfotfm on gyrect10, reads the TFM from the path the command
  // prints and the PK from its fixed place under the distribution tree. Without the TeX tools it
  // returns before allocating anything, so the pointers stay null and each test is skipped in
  // SetUp before it can dereference them.
  static void SetUpTestSuite() {
    if (!HaveTeXTools()) return;  // each test skips in SetUp
    inst_ = new Installation;
    FillEmptyTrees(*inst_);
    RunResult r = inst_->Command({"glyfotfm", "gyrect10"});
    ASSERT_EQ(r.status, 0) << r.err;
    tfm_ = new std::string(ReadFile(r.out));
    pk_ = new std::string(
        ReadFile(inst_->dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk"));
  }
  void SetUp() override { RequireTeXTools(); }
  // Deleting a null pointer does nothing, so this also holds when setup returned early for lack of
  // tools.
  static void TearDownTestSuite() {
    delete inst_;
    delete tfm_;
    delete pk_;
  }

  // Static and on the heap so the files are made once for the suite rather than once per test.
  static Installation* inst_;
  static std::string* tfm_;
  static std::string* pk_;
};

Installation* FontCheckTest::inst_ = nullptr;
std::string* FontCheckTest::tfm_ = nullptr;
std::string* FontCheckTest::pk_ = nullptr;

// A PK preamble with an empty comment and four zero parameters.
const std::string kPreamble = std::string("\xf7\x59\x00", 3) + std::string(16, '\0');
// The same postamble byte the real-file test looks for at the end of gftopk's output.
const std::string kPost = "\xf5";

TEST_F(FontCheckTest, EveryCutOfARealPkIsCaughtUntilThePostamble) {
  const std::string& pk = *pk_;
  ASSERT_TRUE(IsWholePk(pk));
  // gftopk pads with no-ops after the postamble; cutting those loses nothing.
  size_t post = pk.find_last_not_of('\xf6');
  ASSERT_EQ(pk[post], '\xf5');
  for (size_t length = 0; length < pk.size(); ++length) {
    // A prefix is whole exactly when it still holds the postamble. For example, with 1000 bytes
    // and the postamble at 996, lengths 997 to 999 are whole (the postamble plus zero to two
    // no-ops) and lengths 0 to 996 are not.
    EXPECT_EQ(IsWholePk(pk.substr(0, length)), length > post) << "cut at " << length;
  }
}

// Each case is a hand-built byte string and whether IsWholePk must accept it; the last three reuse
// the real font to show that trailing no-ops are accepted but any other extra or changed byte is
// not.
TEST_F(FontCheckTest, PkCommandsAndDamage) {
  const std::string& pk = *pk_;
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
  };
  const Case cases[] = {
      {"preamble and postamble", kPreamble + kPost, true},
      {"a comment", std::string("\xf7\x59\x03", 3) + "abc" + std::string(16, 'x') + kPost,
       true},
      {"specials of each length and a yyy",
       kPreamble +
           "\xf0\x02"
           "ab" +
           std::string("\xf1\x00\x01z", 4) + std::string("\xf2\x00\x00\x01y", 5) +
           std::string("\xf3\x00\x00\x00\x00", 5) +
           std::string("\xf4\x00\x00\x00\x01", 5) + kPost,
       true},
      {"no-ops between packets and after the postamble",
       kPreamble + "\xf6\xf6" + kPost + "\xf6\xf6\xf6", true},
      {"short-form character: length 2 after its code",
       kPreamble + std::string("\x00\x02\x41xy", 5) + kPost, true},
      {"short-form length with the flag's high bits",
       kPreamble + std::string("\x01\x00\x41", 3) + std::string(256, 'r') + kPost, true},
      {"extended short form", kPreamble + std::string("\x04\x00\x03\x41xyz", 7) + kPost,
       true},
      {"long form",
       kPreamble + std::string("\x07\x00\x00\x00\x01\x00\x00\x00\x41q", 10) + kPost,
       true},
      {"packet longer than the file",
       kPreamble + std::string("\x00\x09\x41xy", 5) + kPost, false},
      {"special longer than the file",
       kPreamble +
           "\xf0\x09"
           "ab" +
           kPost,
       false},
      {"empty", "", false},
      {"text", "an installed font\n", false},
      {"wrong identification byte",
       std::string("\xf7\x58\x00", 3) + kPreamble.substr(3) + kPost, false},
      {"no preamble", kPost, false},
      {"a second preamble", kPreamble + kPreamble + kPost, false},
      {"an undefined command", kPreamble + "\xf8" + kPost, false},
      {"something after the postamble", kPreamble + kPost + "\xf6x", false},
      {"a real font and four no-ops more", pk + "\xf6\xf6\xf6\xf6", true},
      {"a real font with a byte after it", pk + "\x01", false},
      {"a real font, its first byte changed", "\x01" + pk.substr(1), false},
  };
  // The case's label goes into the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(IsWholePk(c.bytes), c.whole) << c.what;
}

// Every proper prefix of the real TFM must fail, and so must copies whose header length words
// (TFM's lf, lh, bc, ec and nw at word indexes 0 to 4) no longer agree with each other or with the
// file's size.
TEST_F(FontCheckTest, TfmLengthsMustAddUpToTheFile) {
  const std::string& tfm = *tfm_;
  ASSERT_TRUE(IsWholeTfm(tfm));
  for (size_t length = 0; length < tfm.size(); ++length)
    EXPECT_FALSE(IsWholeTfm(tfm.substr(0, length))) << "cut at " << length;
  // Changes one 16-bit length word of the header.
  auto with_word = [&](int index, unsigned value) {
    std::string changed = tfm;
    // Writes the word big-endian, high byte first, as TFM stores it; 256 becomes the bytes 0x01
    // 0x00.
    changed[2 * index] = static_cast<char>(value >> 8);
    changed[2 * index + 1] = static_cast<char>(value & 0xff);
    return changed;
  };
  auto word = [&](int index) {
    // Each byte goes through unsigned char first so bytes of 0x80 and above don't sign-extend into
    // the high bits.
    return static_cast<unsigned>(static_cast<unsigned char>(tfm[2 * index]) << 8 |
                                 static_cast<unsigned char>(tfm[2 * index + 1]));
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a word more than it says", tfm + std::string(4, '\0')},
      {"header of one word", with_word(1, 1)},
      {"one width more than the file holds", with_word(4, word(4) + 1)},
      {"last character beyond 255", with_word(3, 256)},
      {"first character two beyond the last", with_word(2, word(3) + 2)},
      {"empty", ""},
      {"text", "an installed font\n"},
  };
  for (const Case& c : cases) EXPECT_FALSE(IsWholeTfm(c.bytes)) << c.what;
}

TEST_F(FontCheckTest, FilesAreJudgedOnlyWhenTheyCanBeRead) {
  TempDir dir;
  WriteFile(dir / "whole.pk", *pk_);
  // Ten bytes are far short of a whole PK or TFM, so both cut files must be judged incomplete.
  WriteFile(dir / "cut.pk", pk_->substr(0, 10));
  WriteFile(dir / "cut.tfm", tfm_->substr(0, 10));
  EXPECT_TRUE(IsWholeFont(dir / "whole.pk", FontKind::kPk));
  EXPECT_FALSE(IsWholeFont(dir / "cut.pk", FontKind::kPk));
  EXPECT_FALSE(IsWholeFont(dir / "cut.tfm", FontKind::kTfm));
  // A driver source is never judged; what can't be opened or is no regular
  // file is left to the caller as it was.
  EXPECT_TRUE(IsWholeFont(dir / "cut.tfm", FontKind::kOther));
  // A missing file still counts as whole, because nothing could be read to judge.
  EXPECT_TRUE(IsWholeFont(dir / "missing.pk", FontKind::kPk));
  // A directory with a font's name is not a regular file, so it too is passed as whole.
  MakeDir(dir / "adir.pk");
  EXPECT_TRUE(IsWholeFont(dir / "adir.pk", FontKind::kPk));
}

}  // namespace
}  // namespace glyfo::test
