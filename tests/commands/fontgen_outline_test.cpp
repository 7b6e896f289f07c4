// glyfopk on the outline route: psfonts.map entries, the converter command
// lines, and one real ps2pk conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class GlyfoPkOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillEmptyTrees(inst_);
    stand_ins_ = inst_.root() + "/stand-ins";
    record_ = inst_.root() + "/argv";
    // Recorders: each writes its name and arguments, one per line, and fails.
    for (const char* tool : {"ps2pk", "gsftopk", "myconv"}) {
      WriteStandIn(
          stand_ins_, tool,
          "for a in \"$0\" \"$@\"; do echo \"$a\"; done > " + record_ + "\nexit 1\n");
    }
    // The outline files the map's entries name: the stand-ins read none,
    // but each must be there to be found.
    std::string type1 = inst_.dist() + "/fonts/type1/glyfotest";
    for (const char* file :
         {"gyps10.pfb", "gyps10.pfa", "gytab10.pfb", "gypsplus.pfb", "utmr8a.pfb"}) {
      WriteFile(type1 + "/" + file, "");
    }
    inst_.RefreshDatabases();
  }

  RunResult Pk(const std::string& font, const std::string& ps_to_pk) {
    std::map<std::string, std::string> env = {
        {"PATH", stand_ins_ + ":" + inst_.Env()["PATH"]}};
    if (!ps_to_pk.empty()) env["ps_to_pk"] = ps_to_pk;
    return inst_.Command({"glyfopk", "--dpi", "600", "--bdpi", "600", font}, env);
  }

  // The recorded arguments, the program's path reduced to its name.
  std::vector<std::string> Recorded() {
    std::vector<std::string> words;
    std::string text = ReadFile(record_);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    if (!words.empty()) words[0] = words[0].substr(words[0].rfind('/') + 1);
    return words;
  }

  Installation inst_;
  std::string stand_ins_, record_;
};

TEST_F(GlyfoPkOutlineTest, Ps2pkCommandLines) {
  struct Case {
    std::string font, shown;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"gyps10",
       "ps2pk -v -X600 -R600   gyps10.pfb gyps10.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "gyps10.pfb", "gyps10.600pk"}},
      {"ptmr8r",
       "ps2pk -v -X600 -R600  -e8r.enc utmr8a.pfb ptmr8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-e8r.enc", "utmr8a.pfb", "ptmr8r.600pk"}},
      // The slant words stand apart from the head.
      {"ptmro8r",
       "ps2pk -v -X600 -R600 -S .167  -e8r.enc utmr8a.pfb ptmro8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-S", ".167", "-e8r.enc", "utmr8a.pfb",
        "ptmro8r.600pk"}},
      // A blank between the value and the operator, as map files write it.
      {"ptmrs8r",
       "ps2pk -v -X600 -R600 -S .167  -e8r.enc utmr8a.pfb ptmrs8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-S", ".167", "-e8r.enc", "utmr8a.pfb",
        "ptmrs8r.600pk"}},
      {"ptmrc8r",
       "ps2pk -v -X600 -R600 -E.85 -e8r.enc utmr8a.pfb ptmrc8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-E.85", "-e8r.enc", "utmr8a.pfb",
        "ptmrc8r.600pk"}},
      // A negative slant among other operators.
      {"ptmrn8r",
       "ps2pk -v -X600 -R600 -S -.167  -e8r.enc utmr8a.pfb ptmrn8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-S", "-.167", "-e8r.enc", "utmr8a.pfb",
        "ptmrn8r.600pk"}},
      // Slant and extend in one header, after the encoding operator.
      {"ptmrb8r",
       "ps2pk -v -X600 -R600 -S .1 -E.82 -e8r.enc utmr8a.pfb ptmrb8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-S", ".1", "-E.82", "-e8r.enc", "utmr8a.pfb",
        "ptmrb8r.600pk"}},
      // A header that names the encoding is no encoding file; the files
      // after it are taken, also behind "<[" and "<<".
      {"gyenc10",
       "ps2pk -v -X600 -R600  -egytest.enc gyps10.pfb gyenc10.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-egytest.enc", "gyps10.pfb", "gyenc10.600pk"}},
      {"gyenc8r",
       "ps2pk -v -X600 -R600 -E.82 -egytest.enc gyps10.pfa gyenc8r.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "-E.82", "-egytest.enc", "gyps10.pfa",
        "gyenc8r.600pk"}},
      // The entry is found by its whole name, also before a tab.
      {"gytab10",
       "ps2pk -v -X600 -R600   gytab10.pfb gytab10.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "gytab10.pfb", "gytab10.600pk"}},
      // The name is matched literally: + is no pattern operator here.
      {"gyps+10",
       "ps2pk -v -X600 -R600   gypsplus.pfb gyps+10.600pk",
       {"ps2pk", "-v", "-X600", "-R600", "gypsplus.pfb", "gyps+10.600pk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    RunResult r = Pk(c.font, "ps2pk");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Recorded(), c.argv);
    EXPECT_TRUE(Contains(r.err, "glyfopk: Running " + c.shown + "\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "glyfopk: `" + c.shown + "' failed.\n")) << r.err;
  }
}

TEST_F(GlyfoPkOutlineTest, OutlineFoundThroughKpathseaAnd8rTo8a) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
  RunResult r = Pk("gyurw8r", "ps2pk");
  std::vector<std::string> argv = Recorded();
  ASSERT_EQ(argv.size(), 6u) << r.err;
  EXPECT_EQ(argv[4], inst_.dist() + "/fonts/type1/urw/glyfotest/gyurw8a.pfa");
  EXPECT_EQ(argv[5], "gyurw8r.600pk");
}

TEST_F(GlyfoPkOutlineTest, NoOutlineFallsBackToGsftopk) {
  RunResult r = Pk("gymiss10", "ps2pk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"gsftopk", "gymiss10", "600"}));
  EXPECT_EQ(
      r.err.rfind("glyfopk: cannot find gymiss10.pfa or gymiss10.pfb. Trying gsftopk.\n"
                  "glyfopk: Running gsftopk gymiss10 600\n",
                  0),
      0u)
      << r.err;
}

// An entry that names an outline file kpathsea can't find ends the run
// before the converter starts; gsftopk, which reads the map itself, is
// started as before.
TEST_F(GlyfoPkOutlineTest, NamedOutlineThatCannotBeFoundEndsTheRun) {
  std::string map = inst_.dist() + "/dvips/glyfotest/psfonts.map";
  WriteFile(map, ReadFile(map) + "gylost10 GyLost <gylost10.pfb\n" +
                     "gylost8r GyLost \" .167 SlantFont \" <gytest.enc <gylost8a.pfa\n");
  struct Case {
    std::string font, file;
  } cases[] = {{"gylost10", "gylost10.pfb"}, {"gylost8r", "gylost8a.pfa"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    RunResult r = Pk(c.font, "ps2pk");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "glyfopk: cannot find " + c.file + ", the outline file of " +
                         c.font + " in " + map + ".\n");
    EXPECT_FALSE(Exists(record_)) << ReadFile(record_);
    r = Pk(c.font, "");
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"gsftopk", c.font, "600"}));
    RemoveAllForTest(record_);
  }
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

TEST_F(GlyfoPkOutlineTest, ConverterSettingInAnyCase) {
  struct Case {
    std::string setting;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"PS2PK", {"ps2pk", "-v", "-X600", "-R600", "gyps10.pfb", "gyps10.600pk"}},
      {"Ps2Pk", {"ps2pk", "-v", "-X600", "-R600", "gyps10.pfb", "gyps10.600pk"}},
      {"", {"gsftopk", "gyps10", "600"}},  // the default
      {"myconv", {"myconv", "gyps10", "600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Pk("gyps10", c.setting);
    EXPECT_EQ(Recorded(), c.argv);
  }
}

// A failed converter leaves no log: the failure rule says so and ends the run.
TEST_F(GlyfoPkOutlineTest, FailedConverterReportsMissingLog) {
  RunResult r = Pk("gyps10", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err,
                       "glyfopk: warning: can't open log file gyps10.log.\n"
                       "glyfopk: `gsftopk gyps10 600' failed.\n"))
      << r.err;
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

TEST_F(GlyfoPkOutlineTest, ConverterOutputNamedByResolutionIsInstalled) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
  // A real PK to hand out, made first by the Metafont route.
  RunResult made = inst_.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"});
  ASSERT_EQ(made.status, 0) << made.err;
  WriteStandIn(stand_ins_, "myconv", "cp " + made.out + " \"$1.$2pk\"\n");
  RunResult r = Pk("gyps10", "myconv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(inst_.vartexfonts() + "/", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("/dpi600/gyps10.pk")) << r.out;
  EXPECT_EQ(ReadFile(r.out), ReadFile(made.out));
}

TEST_F(GlyfoPkOutlineTest, RealPs2pkConversion) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
  RunResult r = inst_.Command(
      {"glyfopk", "--dpi", "600", "--bdpi", "600", "--mfmode", "ljfour", "gyurw8a"},
      {{"ps_to_pk", "ps2pk"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err,
                       "glyfopk: Running ps2pk -v -X600 -R600  -egytest.enc gyurw8a.pfa "
                       "gyurw8a.600pk\n"))
      << r.err;
  EXPECT_TRUE(r.out.ends_with("/dpi600/gyurw8a.pk")) << r.out;
  RunResult type = PkType(r.out);
  EXPECT_EQ(type.status, 0) << type.err;
  EXPECT_TRUE(Contains(type.out, "(600 dpi)")) << type.out;
  EXPECT_TRUE(Contains(type.out, "Character = 65")) << type.out;  // "A" of our encoding
}

}  // namespace
}  // namespace glyfo::test
