// glyfonam: the names it prints for fonts laid out in the ways texmf trees
// hold them, with and without the option file, maps and configuration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace glyfo::test {
namespace {

using Env = std::map<std::string, std::string>;

// Creates an empty file with its parent directories.
void Touch(const std::string& path) {
  MakeDir(path.substr(0, path.rfind('/')));
  WriteFile(path, "");
}

// One glyfonam output line: the PK, TFM and source paths joined by colons, ended by a newline.
std::string Line(const std::string& pk, const std::string& tfm, const std::string& mf) {
  return pk + ":" + tfm + ":" + mf + "\n";
}

// The three names under one root: pk/MODE, tfm and source levels around `levels`.
std::string TreeLine(const std::string& root, const std::string& levels,
                     const std::string& name, const std::string& mode = "ljfour",
                     const std::string& dpi = "600") {
  // An empty levels leaves no doubled slash: TreeLine("/r", "", "f") gives
  // /r/pk/ljfour/dpi600/f.pk, /r/tfm/f.tfm and /r/source/f.mf.
  std::string mid = levels.empty() ? "" : levels + "/";
  return Line(root + "/pk/" + mode + "/" + mid + "dpi" + dpi + "/" + name + ".pk",
              root + "/tfm/" + mid + name + ".tfm",
              root + "/source/" + mid + name + ".mf");
}

// All three files in one directory, the PK file in its dpi subdirectory.
std::string FlatLine(const std::string& dir, const std::string& name,
                     const std::string& dpi = "600") {
  // FlatLine("/abs/dest", "cmr10") gives
  // /abs/dest/dpi600/cmr10.pk:/abs/dest/cmr10.tfm:/abs/dest/cmr10.mf.
  return Line(dir + "/dpi" + dpi + "/" + name + ".pk", dir + "/" + name + ".tfm",
              dir + "/" + name + ".mf");
}

// The helpers take the installation as an argument, so a suite-wide installation and one per test
// can both use them.
class NamingInstallation : public ::testing::Test {
 protected:
  static RunResult Nam(const Installation& inst, std::vector<std::string> args,
                       const Env& env = {}) {
    // glyfonam is put first, so callers pass only its own arguments.
    args.insert(args.begin(), "glyfonam");
    return inst.Command(args, env);
  }
  static void ExpectLine(const Installation& inst, const std::vector<std::string>& args,
                         const Env& env, const std::string& line,
                         const std::string& err = "") {
    RunResult r = Nam(inst, args, env);
    // Label for failures: the first argument, plus the second when there is one.
    std::string what = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, line) << what;
    // err defaults to empty, so any unexpected warning fails the test.
    EXPECT_EQ(r.err, err) << what;
  }
};

// One installation without glyfonam.opt, shared by the tests below; each
// test uses fonts of its own.
class GlyfonamTest : public NamingInstallation {
 protected:
  // Made once for the whole suite. The tests only read it, each with its own fonts;
  // RefreshDatabases comes last so that glyfonam's searches see the new files.
  static void SetUpTestSuite() {
    inst_ = new Installation;
    Touch(Dist() + "/tfm/public/cm/cmr10.tfm");
    Touch(Local() + "/source/public/cm/gysrc10.mf");
    Touch(Local() + "/tfm/public/cm/gylocal10.tfm");
    // The tfm level comes after public/cm here, and gyflat10 lies directly in fonts/; both are
    // found only through a search path that reaches any depth.
    Touch(Local() + "/public/cm/tfm/gylast10.tfm");
    Touch(Local() + "/gyflat10.tfm");
    // Only sources: the lh, b- driver and family root files that names of other fonts are traced
    // back to.
    Touch(Local() + "/source/public/lh/lhgy10.mf");
    Touch(Local() + "/source/public/ec/b-gyec.mf");
    Touch(Local() + "/source/public/fam/gyfam.mf");
    Touch(Dist() + "/tfm/foundry/roman/gyvar10.tfm");
    inst_->RefreshDatabases();
  }
  // Set back to nullptr after deleting so a later use fails plainly instead of touching freed
  // memory.
  static void TearDownTestSuite() {
    delete inst_;
    inst_ = nullptr;
  }
  static std::string Dist() { return inst_->dist() + "/fonts"; }
  static std::string Local() { return inst_->local() + "/fonts"; }
  static std::string Var() { return inst_->vartexfonts(); }
  static void Expect(const std::vector<std::string>& args, const Env& env,
                     const std::string& line, const std::string& err = "") {
    ExpectLine(*inst_, args, env, line, err);
  }

  static Installation* inst_;
};
Installation* GlyfonamTest::inst_ = nullptr;

// Only the TFM exists, yet the PK and source paths get the same public/cm levels below the same
// fonts directory.
TEST_F(GlyfonamTest, WorkedExample) {
  Expect({"cmr10"}, {},
         Dist() + "/pk/ljfour/public/cm/dpi600/cmr10.pk:" + Dist() +
             "/tfm/public/cm/cmr10.tfm:" + Dist() + "/source/public/cm/cmr10.mf\n");
}

TEST_F(GlyfonamTest, ResolutionModeAndDestination) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string line;
  };
  // Arguments are the name, then resolution and mode, then a destination. An absolute destination
  // puts all three files flat into it, with repeated slashes collapsed: //abs///dest// gives
  // /abs/dest. BDPI still sets the dpi there.
  const Case cases[] = {
      {{"cmr10", "300", "cx"}, {}, TreeLine(Dist(), "public/cm", "cmr10", "cx", "300")},
      {{"cmr10"},
       {{"BDPI", "300"}, {"MODE", "cx"}},
       TreeLine(Dist(), "public/cm", "cmr10", "cx", "300")},
      {{"cmr10", "/abs/dest"}, {}, FlatLine("/abs/dest", "cmr10")},
      {{"cmr10", "/abs/dest"},
       {{"BDPI", "1200"}},
       FlatLine("/abs/dest", "cmr10", "1200")},
      {{"cmr10", "300", "cx", "/abs/dest"}, {}, FlatLine("/abs/dest", "cmr10", "300")},
      {{"cmr10", "//abs///dest//"}, {}, FlatLine("/abs/dest", "cmr10")},
      // A relative destination takes the place of the supplier and typeface.
      {{"cmr10", "mine"}, {}, TreeLine(Dist(), "mine", "cmr10")},
      {{"cmr10", "300", "cx", "mine//sub/"},
       {},
       TreeLine(Dist(), "mine/sub", "cmr10", "cx", "300")},
  };
  for (const Case& c : cases) Expect(c.args, c.env, c.line);
}

TEST_F(GlyfonamTest, NamesFollowTheTreeOfAnExistingFile) {
  // A tree laid out with the tfm level last, or with files directly in
  // fonts/, is found only through a search path that reaches it.
  Env any_depth = {{"TFMFONTS", ".:{$TEXMF/fonts,$VARTEXFONTS}//"}};
  struct Case {
    std::string name;
    Env env;
    std::string line;
  };
  // The found TFM's layout is copied: below public/cm the pk, tfm and source levels follow, with
  // ljfour and dpi600 under pk.
  const Case cases[] = {
      {"gylocal10", {}, TreeLine(Local(), "public/cm", "gylocal10")},
      {"gysrc10", {}, TreeLine(Local(), "public/cm", "gysrc10")},
      {"gylast10", any_depth,
       Line(Local() + "/public/cm/pk/ljfour/dpi600/gylast10.pk",
            Local() + "/public/cm/tfm/gylast10.tfm",
            Local() + "/public/cm/source/gylast10.mf")},
      {"gyflat10", any_depth, TreeLine(Local(), "", "gyflat10")},
      // No file of its own: the wn fonts come from the lh sources, families
      // from their b- driver or their root file.
      {"wngy10", {}, TreeLine(Local(), "public/lh", "wngy10")},
      {"WNgy10", {}, TreeLine(Local(), "public/lh", "WNgy10")},
      {"gyec1000", {}, TreeLine(Local(), "public/ec", "gyec1000")},
      {"gyfam12", {}, TreeLine(Local(), "public/fam", "gyfam12")},
  };
  for (const Case& c : cases) Expect({c.name}, c.env, c.line);
}

TEST_F(GlyfonamTest, UnknownFontGoesToVariableFonts) {
  // gynone10 exists nowhere, so all three files go flat into VARTEXFONTS, the PK below dpi600.
  Expect({"gynone10"}, {}, FlatLine(Var(), "gynone10"));
  Expect({"gynone10", "300", "cx"}, {}, FlatLine(Var(), "gynone10", "300"));
  // Without dosnames the PK file keeps its resolution in its name.
  Expect(
      {"gynone10"}, {{"GY_FEATURES", ""}},
      Line(Var() + "/gynone10.600pk", Var() + "/gynone10.tfm", Var() + "/gynone10.mf"));
}

TEST_F(GlyfonamTest, FeatureWords) {
  struct Case {
    std::string features;
    std::string line;
  };
  // nomode drops the mode level; without dosnames the resolution moves into the PK file name as
  // .600pk instead of a dpi600 directory; appendonlydir changes nothing here.
  const Case cases[] = {
      {"appendonlydir:dosnames", TreeLine(Local(), "public/cm", "gylocal10")},
      {"dosnames:nomode", Line(Local() + "/pk/public/cm/dpi600/gylocal10.pk",
                               Local() + "/tfm/public/cm/gylocal10.tfm",
                               Local() + "/source/public/cm/gylocal10.mf")},
      {"nomode", Line(Local() + "/pk/public/cm/gylocal10.600pk",
                      Local() + "/tfm/public/cm/gylocal10.tfm",
                      Local() + "/source/public/cm/gylocal10.mf")},
      {"nodosnames", Line(Local() + "/pk/ljfour/public/cm/gylocal10.600pk",
                          Local() + "/tfm/public/cm/gylocal10.tfm",
                          Local() + "/source/public/cm/gylocal10.mf")},
      // Without glyfonam.opt these words do nothing.
      {"dosnames:stripsupplier:striptypeface:fontmaps:varfonts",
       TreeLine(Local(), "public/cm", "gylocal10")},
  };
  for (const Case& c : cases)
    Expect({"gylocal10"}, {{"GY_FEATURES", c.features}}, c.line);
  // gyvar10 stays in the dist tree even with varfonts, because this installation has no
  // glyfonam.opt.
  Expect({"gyvar10"}, {{"GY_FEATURES", "dosnames:varfonts"}},
         TreeLine(Dist(), "foundry/roman", "gyvar10"));
}

TEST_F(GlyfonamTest, UseVarTexFontsMovesOnlySystemTrees) {
  // USE_VARTEXFONTS=1 moves the dist tree's names into VARTEXFONTS; the local tree's names stay
  // put.
  Expect({"gyvar10"}, {{"USE_VARTEXFONTS", "1"}},
         TreeLine(Var(), "foundry/roman", "gyvar10"));
  // Only the exact text 1 counts here.
  Expect({"gyvar10"}, {{"USE_VARTEXFONTS", "01"}},
         TreeLine(Dist(), "foundry/roman", "gyvar10"));
  Expect({"gylocal10"}, {{"USE_VARTEXFONTS", "1"}},
         TreeLine(Local(), "public/cm", "gylocal10"));
}

TEST_F(GlyfonamTest, TreeRootIsMatchedLiterally) {
  // A tree whose path holds characters that mean something in a pattern,
  // an unbalanced parenthesis among them.
  std::string tree = inst_->root() + "/odd+tree(1[x]";
  Touch(tree + "/fonts/tfm/public/cm/gyodd10.tfm");
  // The ls-R is written by hand and lists gyodd10.tfm below fonts/tfm/public/cm, so the search
  // finds the file through it.
  WriteFile(tree + "/ls-R",
            "% ls-R -- filename database for kpathsea; do not change this line.\n"
            "./:\nfonts\n\n./fonts:\ntfm\n\n./fonts/tfm:\npublic\n\n"
            "./fonts/tfm/public:\ncm\n\n./fonts/tfm/public/cm:\ngyodd10.tfm\n");
  // TEXMFLOCAL points at the odd tree, so the expected root is its fonts directory, quoted
  // literally.
  Expect({"gyodd10"}, {{"TEXMFLOCAL", tree}},
         TreeLine(tree + "/fonts", "public/cm", "gyodd10"));
}

TEST_F(GlyfonamTest, InvalidNamesAreRefused) {
  // Empty, a leading dash or dot, parent directories, slashes, a blank, shell characters, a
  // parenthesis, non-ASCII bytes, and 256 characters.
  const std::string names[] = {"",        "-cmr10",           ".cmr10",
                               "..",      "../../etc/passwd", "tfm/cmr10",
                               "cmr10 x", "cmr10;touch x",    "$HOME",
                               "cmr(10",  "cm\xc3\xa9r10",    std::string(256, 'a')};
  for (const std::string& name : names) {
    // "--" ends the options, so that a leading dash reaches the name check.
    RunResult r = Nam(*inst_, {"--", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "glyfonam: invalid font name `" + name + "'.\n") << name;
  }
  // Refused names leave no work directory and nothing in the home directory.
  EXPECT_EQ(inst_->LeftoverWorkDirs(), std::vector<std::string>{});
  EXPECT_EQ(ListDir(inst_->home()), std::vector<std::string>{});
  // 255 characters are still accepted; being unknown, the font goes flat into VARTEXFONTS.
  std::string longest(255, 'a');
  Expect({longest}, {}, FlatLine(Var(), longest));
}

TEST_F(GlyfonamTest, FailedOutputFailsTheRun) {
  // Every write to /dev/full fails with ENOSPC; glyfonam has to turn that into status 1 and a
  // message naming standard output.
  RunResult r = inst_->Command({"/bin/sh", "-c", "exec glyfonam cmr10 >/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfonam: standard output: No space left on device\n");
}

// Roots that the user may not write, checked as an unprivileged user.
class GlyfonamReadOnlyTest : public NamingInstallation {
 protected:
  // The trees are root's; the runs are nobody's.
  void SetUp() override {
    GLYFO_REQUIRE(RequireRoot());
    // The work directory of an unprivileged run needs a temporary directory
    // it may write.
    chmod(inst_.tmp().c_str(), 01777);
    Touch(inst_.dist() + "/fonts/tfm/public/cm/gysys10.tfm");
    Touch(inst_.local() + "/fonts/tfm/public/cm/gyloc10.tfm");
    inst_.RefreshDatabases();
  }
  // Runs glyfonam as the unprivileged user nobody instead of root.
  RunResult AsNobody(const std::string& name) {
    return Launch(inst_, {"glyfonam", name}, {.as_nobody = true});
  }
  void ExpectNobody(const std::string& name, const std::string& line) {
    RunResult r = AsNobody(name);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, line) << name;
    EXPECT_EQ(r.err, "") << name;
  }

  Installation inst_;
};

TEST_F(GlyfonamReadOnlyTest, SystemTreeFallsBackToVariableFonts) {
  // nobody cannot write the dist tree, so the names move to VARTEXFONTS and keep the public/cm
  // levels.
  ExpectNobody("gysys10", TreeLine(inst_.vartexfonts(), "public/cm", "gysys10"));
}

TEST_F(GlyfonamReadOnlyTest, OtherTreeFallsBackToStartDirectory) {
  // nobody cannot write the local tree either, and it falls back to the start directory, not to
  // VARTEXFONTS.
  ExpectNobody("gyloc10", TreeLine(inst_.home(), "public/cm", "gyloc10"));
  // The same tree, writable for everyone, is kept.
  chmod((inst_.local() + "/fonts").c_str(), 0777);
  ExpectNobody("gyloc10", TreeLine(inst_.local() + "/fonts", "public/cm", "gyloc10"));
}

TEST_F(GlyfonamReadOnlyTest, DefaultRootCannotBeConfigured) {
  // The configured root /nowhere is not used: the start directory is still the fallback.
  inst_.WriteGlyfoCnf("GY_DEFAULT_DESTROOT=/nowhere\n");
  ExpectNobody("gyloc10", TreeLine(inst_.home(), "public/cm", "gyloc10"));
}

// An installation with glyfonam.opt and the three Fontname maps.
class GlyfonamOptionFileTest : public NamingInstallation {
 protected:
  static void SetUpTestSuite() {
    inst_ = new Installation;
    // An empty glyfonam.opt is enough for the maps to name fonts that have no file.
    WriteFile(inst_->dist() + "/web2c/glyfonam.opt", "");
    // The entries for gyupa to gyupe are the third to seventh lines of the file, the line numbers
    // their warnings quote.
    WriteFile(SpecialMap(),
              "gymap public cm\n"
              "gyopt misc gyo\n"
              // Entries whose levels would lead out of the root.
              "gyupa .. cm\n"
              "gyupb public ../../etc\n"
              "gyupc /etc cm\n"
              "gyupd public\\.. cm\n"
              "gyupe pub\x01lic cm\n");
    // p maps to foundry and tm to roman, so ptmr8r gets foundry/roman.
    WriteFile(MapDir() + "/supplier.map", "p foundry\nu urw\n");
    WriteFile(MapDir() + "/typeface.map", "tm roman\n");
    Touch(Local() + "/tfm/public/cm/gyopt10.tfm");
    Touch(inst_->dist() + "/fonts/tfm/foundry/roman/gyvar10.tfm");
    inst_->RefreshDatabases();
  }
  static void TearDownTestSuite() {
    delete inst_;
    inst_ = nullptr;
  }
  static std::string MapDir() { return inst_->dist() + "/fonts/map/fontname"; }
  static std::string SpecialMap() { return MapDir() + "/special.map"; }
  static std::string Local() { return inst_->local() + "/fonts"; }
  static std::string Var() { return inst_->vartexfonts(); }
  static void Expect(const std::vector<std::string>& args, const Env& env,
                     const std::string& line, const std::string& err = "") {
    ExpectLine(*inst_, args, env, line, err);
  }

  static Installation* inst_;
};
Installation* GlyfonamOptionFileTest::inst_ = nullptr;

TEST_F(GlyfonamOptionFileTest, ExistingFileIsNamedByItsTreeUnlessFontmapsIsAsked) {
  // Without fontmaps the found file's own levels win over special.map's misc/gyo.
  Expect({"gyopt10"}, {}, TreeLine(Local(), "public/cm", "gyopt10"));
  Expect({"gyopt10"}, {{"GY_FEATURES", "dosnames:fontmaps"}},
         TreeLine(Local(), "misc/gyo", "gyopt10"));
}

TEST_F(GlyfonamOptionFileTest, UnknownFontIsNamedByTheMaps) {
  // gymap10 is covered by the gymap entry of special.map and gets public/cm, below VARTEXFONTS
  // since no file exists.
  Expect({"gymap10"}, {}, TreeLine(Var(), "public/cm", "gymap10"));
  Expect({"ptmr8r"}, {}, TreeLine(Var(), "foundry/roman", "ptmr8r"));
  // A relative destination replaces the levels the maps gave.
  Expect({"gymap10", "mine"}, {}, TreeLine(Var(), "mine", "gymap10"));
}

TEST_F(GlyfonamOptionFileTest, UnmappedFontsWarnAndUseUnknown) {
  std::string hint = "glyfonam: Need to update " + SpecialMap() + "?\n";
  // q is no known supplier, so both levels become unknown and the hint to update special.map
  // follows.
  Expect({"qzz10"}, {}, TreeLine(Var(), "unknown/unknown", "qzz10"),
         "glyfonam: Could not map source abbreviation q for qzz10.\n" + hint);
  // p maps to foundry, but zz is no known typeface, which alone becomes unknown.
  Expect({"pzzr8r"}, {}, TreeLine(Var(), "foundry/unknown", "pzzr8r"),
         "glyfonam: Could not map typeface abbreviation zz for pzzr8r.\n" + hint);
  // The levels are dropped, the warning stays.
  Expect({"qzz10"}, {{"GY_FEATURES", "dosnames:stripsupplier"}},
         TreeLine(Var(), "unknown", "qzz10"),
         "glyfonam: Could not map source abbreviation q for qzz10.\n" + hint);
}

TEST_F(GlyfonamOptionFileTest, MapEntriesThatLeaveTheRootAreWarnedAboutAndIgnored) {
  std::string hint = "glyfonam: Need to update " + SpecialMap() + "?\n";
  struct Case {
    std::string font, line, field;
  };
  // Each case pairs a font with the special.map line and the field of its entry.
  for (const Case& c : {Case{"gyupa10", "3", ".."}, Case{"gyupb10", "4", "../../etc"},
                        Case{"gyupc10", "5", "/etc"}, Case{"gyupd10", "6", "public\\.."},
                        Case{"gyupe10", "7", "pub\x01lic"}}) {
    SCOPED_TRACE(c.font);
    // The entry counts as absent: the abbreviation maps are asked next and
    // know no supplier "g".
    Expect({c.font}, {}, TreeLine(Var(), "unknown/unknown", c.font),
           "glyfonam: warning: " + SpecialMap() + ":" + c.line + ": `" + c.field +
               "' is not a plain relative path; entry ignored.\n" +
               "glyfonam: Could not map source abbreviation g for " + c.font + ".\n" +
               hint);
  }
}

TEST_F(GlyfonamOptionFileTest, StripFeaturesDropLevels) {
  // stripsupplier drops public, striptypeface drops cm, both together leave no levels; the mapped
  // gymap10 loses its supplier the same way.
  Expect({"gyopt10"}, {{"GY_FEATURES", "dosnames:stripsupplier"}},
         TreeLine(Local(), "cm", "gyopt10"));
  Expect({"gyopt10"}, {{"GY_FEATURES", "dosnames:striptypeface"}},
         TreeLine(Local(), "public", "gyopt10"));
  Expect({"gyopt10"}, {{"GY_FEATURES", "dosnames:stripsupplier:striptypeface"}},
         TreeLine(Local(), "", "gyopt10"));
  Expect({"gymap10"}, {{"GY_FEATURES", "dosnames:stripsupplier"}},
         TreeLine(Var(), "cm", "gymap10"));
}

TEST_F(GlyfonamOptionFileTest, VarfontsFeature) {
  std::string system = inst_->dist() + "/fonts";
  struct Case {
    std::optional<std::string> use;
    std::string root;
  };
  // Unset, empty, 2 and " -3x" send the names to VARTEXFONTS; 0, no and " +00" keep the system
  // tree.
  const Case cases[] = {
      {std::nullopt, Var()}, {"", Var()},    {"2", Var()},     {" -3x", Var()},
      {"0", system},         {"no", system}, {" +00", system},
  };
  for (const Case& c : cases) {
    Env env = {{"GY_FEATURES", "dosnames:varfonts"}};
    if (c.use) env["USE_VARTEXFONTS"] = *c.use;
    SCOPED_TRACE("USE_VARTEXFONTS=" + c.use.value_or("(unset)"));
    Expect({"gyvar10"}, env, TreeLine(c.root, "foundry/roman", "gyvar10"));
  }
}

TEST_F(GlyfonamOptionFileTest, SupplierAndTypefaceFromEnvironment) {
  // SUPPLIER and TYPEFACE replace the unknown/unknown levels qzz10 would otherwise get.
  Expect({"qzz10"}, {{"SUPPLIER", "envsupp"}, {"TYPEFACE", "envface"}},
         TreeLine(Var(), "envsupp/envface", "qzz10"));
}

TEST_F(GlyfonamOptionFileTest, DebugLineNamesTheMappedLevels) {
  RunResult r = Nam(*inst_, {"gymap10"}, {{"KPATHSEA_DEBUG", "512"}});
  EXPECT_EQ(r.status, 0);
  // The line names the levels that special.map gave gymap10.
  EXPECT_NE(r.err.find("Font gymap10 has supplier public and typeface cm.\n"),
            std::string::npos)
      << r.err;
}

TEST(GlyfonamMapsTest, MissingMapsAreReported) {
  Installation inst;
  WriteFile(inst.dist() + "/web2c/glyfonam.opt", "");
  inst.RefreshDatabases();
  std::string var = inst.vartexfonts();
  RunResult r = inst.Command({"glyfonam", "qzz10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TreeLine(var, "unknown/unknown", "qzz10"));
  // Without special.map the abbreviation prints as (empty) and the missing map is named by its
  // variable, $SPECIALMAP.
  EXPECT_EQ(r.err,
            "glyfonam: Could not map source abbreviation (empty) for qzz10.\n"
            "glyfonam: $SPECIALMAP not found!\n");

  std::string special = inst.dist() + "/fonts/map/fontname/special.map";
  // special.map now exists, but supplier.map and typeface.map do not: the first message carries an
  // empty file name, then q is reported as unmapped.
  WriteFile(special, "cmr public cm\n");
  inst.RefreshDatabases();
  r = inst.Command({"glyfonam", "qzz10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TreeLine(var, "unknown/unknown", "qzz10"));
  EXPECT_EQ(r.err,
            "glyfonam: : No such file or directory\n"
            "glyfonam: Could not map source abbreviation q for qzz10.\n"
            "glyfonam: Need to update " +
                special + "?\n");
}

TEST(GlyfonamConfigTest, TemplatesAreHonouredWhereConfigurationMayAct) {
  Installation inst;
  // The PK and TFM templates expand GY_MODE and GY_NAMEPART, and the doubled slash is collapsed;
  // GY_TFMBASE leaves the TFM name as gycnf10.tfm, and the source goes flat into VARTEXFONTS.
  inst.WriteGlyfoCnf(
      "GY_PKDESTREL=pk//$GY_MODE/$GY_NAMEPART\n"
      "GY_TFMDESTREL=tfm/$GY_NAMEPART\n"
      "GY_NAMEPART=mine\n"
      "GY_TFMBASE=bogus.tfm\n");
  Touch(inst.local() + "/fonts/tfm/public/cm/gyfound10.tfm");
  inst.RefreshDatabases();
  std::string var = inst.vartexfonts();
  RunResult r = inst.Command({"glyfonam", "gycnf10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Line(var + "/pk/ljfour/mine/dpi600/gycnf10.pk",
                        var + "/tfm/mine/gycnf10.tfm", var + "/gycnf10.mf"));
  // A found file decides the relative directories itself.
  r = inst.Command({"glyfonam", "gyfound10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TreeLine(inst.local() + "/fonts", "public/cm", "gyfound10"));
}

}  // namespace
}  // namespace glyfo::test
