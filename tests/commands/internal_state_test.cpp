// glyfo.cnf may set any name, but names the program once used for its own
// state (the capture file, the ls-R magic lines, intermediate file names)
// change nothing about a run.
#include <gtest/gtest.h>

#include <string>

#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

// The real first line of an ls-R, which must stay in place whatever ls_R_magic or old_ls_R_magic
// are set to.
const char kMagic[] = "% ls-R -- filename database for kpathsea; do not change this line.";

class InternalStateTest : public ::testing::Test {
 protected:
  // The decoy directory holds one file, result, with a known text; any internal name that was
  // honoured would write to the decoy or change that file.
  void SetUp() override {
    FillEmptyTrees(inst_);
    decoy_ = inst_.root() + "/decoy";
    MakeDir(decoy_);
    WriteFile(decoy_ + "/result", "/etc/passwd\n");
  }
  // Every internal name set to something that would show if it were used.
  void WriteHostileCnf() {
    // Each name points into the decoy directory or carries a false magic line, so any use of it
    // would leave a visible trace.
    inst_.WriteGlyfoCnf("STDOUT=" + decoy_ + "/result\n" +
                        "ls_R_magic=% bogus magic\n"
                        "old_ls_R_magic=% bogus magic\n"
                        "TEXMFLS_R=" + decoy_ + "\n" +
                        "PKDEST=" + decoy_ + "/x.pk\n" + "PKDESTDIR=" + decoy_ + "\n" +
                        "PKNAME=evil.pk\nTFMNAME=evil.tfm\nGFNAME=evil.gf\n" +
                        "TFMDESTDIR=" + decoy_ + "\n");
  }
  Installation inst_;
  std::string decoy_;
};

TEST_F(InternalStateTest, GlyfotexPrintsNothingWhateverStdoutSays) {
  WriteHostileCnf();
  RunResult r = inst_.Command({"glyfotex", "a", "b", "c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Running glyfotfm first without the hostile file gives the output to compare against. The
// generated TFM and PK files are then removed, so the second run has to make them again instead of
// finding them already there.
TEST_F(InternalStateTest, GeneratorsRunAsWithoutTheLines) {
  GLYFO_REQUIRE(RequireTeXTools());
  RunResult plain = inst_.Command({"glyfotfm", "gyrect10"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  RemoveAllForTest(inst_.dist() + "/fonts/tfm/public/glyfotest");
  RemoveAllForTest(inst_.dist() + "/fonts/pk");
  WriteHostileCnf();
  RunResult hostile = inst_.Command({"glyfotfm", "gyrect10"});
  EXPECT_EQ(hostile.status, plain.status);
  EXPECT_EQ(hostile.out, plain.out);
  EXPECT_EQ(hostile.err, plain.err);
  // The decoy must still hold only result, with its text unchanged.
  EXPECT_EQ(ListDir(decoy_), std::vector<std::string>{"result"});
  EXPECT_EQ(ReadFile(decoy_ + "/result"), "/etc/passwd\n");
}

TEST_F(InternalStateTest, DatabasesKeepTheirRealMagicLine) {
  WriteHostileCnf();
  RunResult r = inst_.Command({"glyfolsr", inst_.local()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string db = ReadFile(inst_.local() + "/ls-R");
  EXPECT_EQ(db.substr(0, db.find('\n')), kMagic);
  WriteFile(inst_.local() + "/new.tex", "");
  // The update must append a block for "./:" listing new.tex at the end of the database, which
  // still starts with the real magic line.
  r = inst_.Command({"glyfoupd", inst_.local(), "new.tex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(inst_.local() + "/ls-R").ends_with("\n./:\nnew.tex\n"));
}

}  // namespace
}  // namespace glyfo::test
