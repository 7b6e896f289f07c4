// ReadFontMaps against small special.map, supplier.map and typeface.map files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/program.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "settings/variables.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

using test::TempDir;
using test::WriteFile;

class FontMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitVariableTable();
    progname = "glyfonam";
    for (const char* name : {"NAME", "SPECIALMAP", "SUPPLIERMAP", "TYPEFACEMAP",
                             "SUPPLIER", "TYPEFACE", "s_abbrev", "t_abbrev"}) {
      unsetenv(name);
    }
    WriteFile(dir_ / "special.map",
              "% Fontname special names\n"
              "\n"
              "  \t \"\" \n"
              "cmr1 wrong1 wrong1\n"
              "cmr public cm\n"
              "cmr10 exact exact\n"
              "\"cmb\"\t\"bsupp\"  \"btf\" ignored fields\n"
              "lcmss public\n"
              "\"\"cmtt\n");
    WriteFile(dir_ / "supplier.map",
              "\n"
              " \"\" \t\n"
              "pp doubled\n"
              "p foundry extra\n"
              "P upper\n"
              "x\n"
              "u urw\n");
    WriteFile(dir_ / "typeface.map",
              "TM ROMAN\n"
              "t roman\n"
              "tm roman\n"
              "tmr wrong\n"
              "cm\n");
    SetVal("SPECIALMAP", dir_ / "special.map");
    SetVal("SUPPLIERMAP", dir_ / "supplier.map");
    SetVal("TYPEFACEMAP", dir_ / "typeface.map");
    SetVal("SUPPLIER", "");
    SetVal("TYPEFACE", "");
    // The table can't forget a name, so "never written" shows as a marker
    // that stays.
    SetVal("s_abbrev", kUnwritten);
    SetVal("t_abbrev", kUnwritten);
  }

  static constexpr const char* kUnwritten = "(unwritten)";

  // Runs ReadFontMaps for `name` and returns what it wrote on standard error.
  std::string Read(const std::string& name) {
    SetVal("NAME", name);
    ::testing::internal::CaptureStderr();
    ReadFontMaps();
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir dir_;
};

TEST_F(FontMapsTest, SpecialMapMatchesNamesAndFamiliesInFileOrder) {
  struct Case {
    std::string name, supplier, typeface;
  };
  const Case cases[] = {
      {"cmr10", "public", "cm"},     // the family line comes before the exact one
      {"CMR10", "public", "cm"},     // case is ignored
      {"cmr1", "wrong1", "wrong1"},  // an exact key may end in a digit
      {"cmr17", "public", "cm"},     // cmr1 is no family key: it ends in a digit
      {"cmb10", "bsupp", "btf"},     // quotes separate fields like blanks
      {"lcmss8", "public", ""},      // no third field: the empty typeface
  };
  for (const Case& c : cases) {
    SetUp();
    SetVal("TYPEFACEMAP", "");  // a special.map match never reads the other maps
    SetVal("SUPPLIERMAP", "");
    SetVal("TYPEFACE", "before");
    EXPECT_EQ(Read(c.name), "") << c.name;
    EXPECT_EQ(ValueOf("SUPPLIER"), c.supplier) << c.name;
    EXPECT_EQ(ValueOf("TYPEFACE"), c.typeface) << c.name;
  }
}

TEST_F(FontMapsTest, FamilyKeyNeedsTrailingDigitInName) {
  // cmrx: the family key cmr matches only names that end in a digit.
  std::string err = Read("cmrx");
  EXPECT_EQ(err, "");
  EXPECT_EQ(ValueOf("SUPPLIER"), "");
  EXPECT_EQ(ValueOf("s_abbrev"), "c");
  EXPECT_EQ(ValueOf("t_abbrev"), kUnwritten);  // no supplier: typeface.map is not read
}

TEST_F(FontMapsTest, KeyOnlyLineFallsBackToAbbreviations) {
  // cmtt10 matches the line holding only its key: both fields empty, so the
  // abbreviation maps decide (c has no supplier line).
  SetVal("TYPEFACE", "before");
  EXPECT_EQ(Read("cmtt10"), "");
  EXPECT_EQ(ValueOf("SUPPLIER"), "");
  EXPECT_EQ(ValueOf("TYPEFACE"), "");
}

TEST_F(FontMapsTest, AbbreviationsFollowTheirCaseRules) {
  struct Case {
    std::string name, supplier, typeface, s_abbrev, t_abbrev;
  };
  const Case cases[] = {
      {"ptmr8r", "foundry", "roman", "p", "tm"},
      {"Ptmr8r", "foundry", "roman", "P", "tm"},  // supplier: case ignored, first line wins
      {"pTMr8r", "foundry", "ROMAN", "p", "TM"},  // typeface: case significant
      {"ucmr8r", "urw", "", "u", "cm"},         // typeface line without its field
      {"ut", "urw", "before", "u", "t"},        // one-letter abbreviation: no line fits
      {"u", "urw", "before", "u", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    SetVal("TYPEFACE", "before");
    EXPECT_EQ(Read(c.name), "") << c.name;
    EXPECT_EQ(ValueOf("SUPPLIER"), c.supplier) << c.name;
    EXPECT_EQ(ValueOf("TYPEFACE"), c.typeface) << c.name;
    EXPECT_EQ(ValueOf("s_abbrev"), c.s_abbrev) << c.name;
    EXPECT_EQ(ValueOf("t_abbrev"), c.t_abbrev) << c.name;
  }
}

TEST_F(FontMapsTest, SupplierLineWithoutFieldLeavesTypefaceUnread) {
  SetVal("TYPEFACE", "kept");
  EXPECT_EQ(Read("xtm10"), "");
  EXPECT_EQ(ValueOf("SUPPLIER"), "");
  EXPECT_EQ(ValueOf("TYPEFACE"), "kept");
  EXPECT_EQ(ValueOf("t_abbrev"), kUnwritten);
}

TEST_F(FontMapsTest, UnmappedSupplierKeepsEarlierValues) {
  SetVal("TYPEFACE", "kept");
  EXPECT_EQ(Read("qtm10"), "");
  EXPECT_EQ(ValueOf("SUPPLIER"), "");
  EXPECT_EQ(ValueOf("TYPEFACE"), "kept");
}

TEST_F(FontMapsTest, MissingSpecialMapReadsNothing) {
  for (const std::string& path : {std::string(), dir_ / "absent.map"}) {
    SetUp();
    SetVal("SPECIALMAP", path);
    EXPECT_EQ(Read("ptmr8r"), "");
    EXPECT_EQ(ValueOf("SUPPLIER"), "");
    EXPECT_EQ(ValueOf("s_abbrev"), kUnwritten);
  }
}

TEST_F(FontMapsTest, MissingAbbreviationMapsAreReported) {
  SetVal("SUPPLIERMAP", "");
  EXPECT_EQ(Read("ptmr8r"), "glyfonam: : No such file or directory\n");
  EXPECT_EQ(ValueOf("s_abbrev"), "p");

  SetUp();
  SetVal("TYPEFACEMAP", "");
  EXPECT_EQ(Read("ptmr8r"), "glyfonam: : No such file or directory\n");
  EXPECT_EQ(ValueOf("SUPPLIER"), "foundry");
  EXPECT_EQ(ValueOf("TYPEFACE"), "");

  SetUp();
  SetVal("SUPPLIERMAP", dir_ / "gone.map");
  EXPECT_EQ(Read("ptmr8r"), dir_ / "gone.map" + ": No such file or directory\n");

  SetUp();
  SetVal("TYPEFACEMAP", dir_ / "gone.map");
  EXPECT_EQ(Read("ptmr8r"), dir_ / "gone.map" + ": No such file or directory\n");
  EXPECT_EQ(ValueOf("SUPPLIER"), "foundry");
}

TEST_F(FontMapsTest, LongLinesAreReadWhole) {
  std::string long_supplier(100000, 's');
  WriteFile(dir_ / "special.map",
            std::string(5000, ' ') + "cmr " + long_supplier + " cm\n");
  EXPECT_EQ(Read("cmr10"), "");
  EXPECT_EQ(ValueOf("SUPPLIER"), long_supplier);
  EXPECT_EQ(ValueOf("TYPEFACE"), "cm");
}

}  // namespace
}  // namespace glyfo
