// glyfomf in the hermetic test installation: driver sources of generated
// families, and one compiled end to end by glyfotfm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

// Every directory below `root`, sorted.
std::vector<std::string> Directories(const std::string& root) {
  // Sorting makes two snapshots of the same tree compare equal, whatever order the iterator visits
  // entries in.
  std::vector<std::string> dirs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) dirs.push_back(entry.path().string());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

class GlyfoMfTest : public ::testing::Test {
 protected:
  void SetUp() override { FillEmptyTrees(inst_); }
  Installation inst_;
};

// Each font name maps to the exact driver text glyfomf must write.
TEST_F(GlyfoMfTest, DesignSizesAndContents) {
  struct Case {
    std::string font, content;
  };
  const std::string ec = "if unknown exbase: input exbase fi;\n";
  const std::string dc = "if unknown dxbase: input dxbase fi;\n";
  // For ec/tc names, the last four digits become a size with two decimals, so 1095 gives 10.95 and
  // 0500 gives 05.00. For dc names, 12, 14, 17, 20 and 25 turn into the listed fractional sizes,
  // while other numbers such as 11 or 123456 are used as written.
  const Case cases[] = {
      {"ecrm1095", ec + "gensize:=10.95;\ngenerate ecrm;\n"},
      {"tcrm12000", ec + "gensize:=120.00;\ngenerate tcrm;\n"},
      {"ecrm0500", ec + "gensize:=05.00;\ngenerate ecrm;\n"},
      {"dcr12", dc + "gensize:=10.95444;\ngenerate dcr;\n"},
      {"dcr14", dc + "gensize:=14.4;\ngenerate dcr;\n"},
      {"dcr17", dc + "gensize:=17.28;\ngenerate dcr;\n"},
      {"dcr20", dc + "gensize:=20.74;\ngenerate dcr;\n"},
      {"dcr25", dc + "gensize:=24.88;\ngenerate dcr;\n"},
      {"dcr11", dc + "gensize:=11;\ngenerate dcr;\n"},
      {"dcr5", dc + "gensize:=5;\ngenerate dcr;\n"},
      {"dcr100", dc + "gensize:=100;\ngenerate dcr;\n"},
      {"dcr123456", dc + "gensize:=123456;\ngenerate dcr;\n"},
      {"wncyr10", "wncoding:=1;\ninput lhcyr10;\n"},
      {"gyr11", "design_size := 11;\ninput b-gyr;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    RunResult r = inst_.Command({"glyfomf", c.font});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("/" + c.font + ".mf")) << r.out;
    EXPECT_EQ(r.err, "glyfomf: " + r.out + ": successfully generated.\n");
    EXPECT_EQ(ReadFile(r.out), c.content);
    // The file's permission bits must equal 0644 masked by its directory's mode: a 0755 directory
    // gives 0644, and a 0750 one gives 0640.
    EXPECT_EQ(ModeOf(r.out) & 0777, 0644u & ModeOf(r.out.substr(0, r.out.rfind('/'))));
  }
  // Path and suffix forms name the same font.
  for (std::string form : {"/tmp/ecrm1095.mf", "ecrm1095.MF"}) {
    RunResult r = inst_.Command({"glyfomf", form});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("/ecrm1095.mf")) << r.out;
    // The first loop already wrote ecrm1095.mf, so both forms must report that existing file
    // rather than make a new one.
    EXPECT_EQ(r.err, "glyfomf: " + r.out + " already exists.\n");
  }
}

TEST_F(GlyfoMfTest, WnFontUsesItsLhSourceEvenWithABRoot) {
  WriteFile(inst_.dist() + "/fonts/source/public/glyfotest/b-wncyr.mf",
            "% unused root\n");
  // The databases are refreshed so the new b-wncyr.mf can be found; the wncyr10 driver must still
  // input lhcyr10.
  inst_.RefreshDatabases();
  RunResult r = inst_.Command({"glyfomf", "wncyr10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(r.out), "wncoding:=1;\ninput lhcyr10;\n");
}

TEST_F(GlyfoMfTest, ExistingFileIsTheResult) {
  RunResult first = inst_.Command({"glyfomf", "ecrm1095"});
  ASSERT_EQ(first.status, 0) << first.err;
  WriteFile(first.out, "% edited by hand\n");
  RunResult again = inst_.Command({"glyfomf", "ecrm1095"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(again.err, "glyfomf: " + first.out + " already exists.\n");
  EXPECT_EQ(ReadFile(first.out), "% edited by hand\n");
  // No temporary file was made or left.
  std::string dir = first.out.substr(0, first.out.rfind('/'));
  for (const std::string& name : ListDir(dir)) {
    // Any eight-character name starting with mf in the destination directory counts here as a
    // leftover temporary.
    EXPECT_FALSE(name.size() == 8 && name.rfind("mf", 0) == 0) << name;
  }
}

TEST_F(GlyfoMfTest, Failures) {
  RunResult r = inst_.Command({"glyfomf", "gyzz10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "glyfomf: empty or non-existent rootfile!\n");

  // No digits: refused after the destination directory was made (the one
  // a font of the family with digits then lands in).
  r = inst_.Command({"glyfomf", "ecrm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "glyfomf: no pointsize.\n");
  // This snapshot is taken after the failed ecrm run. The later ecrm1095 run then adds no
  // directory, and its destination is already in the snapshot, which shows the failed run created
  // it.
  std::vector<std::string> dirs = Directories(inst_.root());
  RunResult sized = inst_.Command({"glyfomf", "ecrm1095"});
  ASSERT_EQ(sized.status, 0) << sized.err;
  EXPECT_EQ(Directories(inst_.root()), dirs);
  EXPECT_TRUE(std::find(dirs.begin(), dirs.end(),
                        sized.out.substr(0, sized.out.rfind('/'))) != dirs.end());
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

// A destination directory that can't be made ends the run with the messages
// of the other generators, naming it; nothing is written.
TEST_F(GlyfoMfTest, DestinationThatCannotBeMadeIsReported) {
  std::string file = inst_.home() + "/afile";
  WriteFile(file, "a file where a directory is asked for\n");
  // The first DEST is an existing regular file, and the second lies below it; neither can be made
  // into a directory.
  for (const std::string& dir : {file, file + "/sub"}) {
    SCOPED_TRACE(dir);
    RunResult r = inst_.Command({"glyfomf", "ecrm1095"}, {{"DEST", dir}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "glyfomf: " + dir + ": Not a directory\nglyfomf: glyfodir " + dir +
                         " failed.\n");
  }
  // The blocking file keeps its content, so the failed run wrote nothing over it.
  EXPECT_EQ(ReadFile(file), "a file where a directory is asked for\n");
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

TEST_F(GlyfoMfTest, GeneratedDriverCompilesToAValidTfm) {
  GLYFO_REQUIRE(RequireTeXTools());
  RunResult mf = inst_.Command({"glyfomf", "ecrm1095"});
  ASSERT_EQ(mf.status, 0) << mf.err;
  // glyfotfm runs after glyfomf has written ecrm1095.mf, and tftopl then reads the resulting TFM
  // to check its design size.
  RunResult tfm = inst_.Command({"glyfotfm", "ecrm1095"});
  ASSERT_EQ(tfm.status, 0) << tfm.err;
  EXPECT_TRUE(tfm.out.ends_with("/ecrm1095.tfm")) << tfm.out;
  RunResult pl = TfToPl(tfm.out);
  EXPECT_EQ(pl.status, 0) << pl.err;
  EXPECT_TRUE(pl.out.find("(DESIGNSIZE R 10.94") != std::string::npos) << pl.out;
}

}  // namespace
}  // namespace glyfo::test
