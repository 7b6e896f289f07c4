// Font-name checks and parts, and the path-list search of destination naming.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "naming/naming.h"

namespace glyfo {
namespace {

// Names of up to 255 characters pass and 256 fail; empty names, a leading '-' or '.', path
// separators, a drive colon, blanks, shell characters, newlines, non-ASCII bytes and an embedded
// NUL all fail, while letters, digits and "-_.+" pass.
TEST(FontNameTest, AcceptsPlainFileNamesOnly) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"cmr10", true},
      {"ecrm1000", true},
      {"Times-Roman_8r.v+2", true},
      {"a", true},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
      {"", false},
      {"-cmr10", false},
      {".cmr10", false},
      {"..", false},
      {"../cmr10", false},
      {"tfm/cmr10", false},
      {"tfm\\cmr10", false},
      {"c:cmr10", false},
      {"cmr 10", false},
      {"cmr10;rm", false},
      {"cmr$HOME", false},
      {"cmr(10)", false},
      {"cmr[0-9]", false},
      {"cmr10\n", false},
      {"cmr\xc3\xa9", false},
      {std::string("cm\0r", 4), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidFontName(c.name), c.valid) << "name: " << c.name;
  }
}

// The directory and a ".mf" suffix of either case are dropped, and the trailing run of digits
// becomes the size: "/a/b/cmbx12.mf" gives cmbx12, cmbx and 12. Any other suffix stays in the
// name, so "cmr10.tfm" ends in no digit and keeps its root whole.
TEST(FontNameTest, SplitsNameRootAndPointsize) {
  struct Case {
    std::string font, name, root, size;
  };
  const Case cases[] = {
      {"ecrm1000", "ecrm1000", "ecrm", "1000"},
      {"cmr10.mf", "cmr10", "cmr", "10"},
      {"cmr10.MF", "cmr10", "cmr", "10"},
      {"/a/b/cmbx12.mf", "cmbx12", "cmbx", "12"},
      {"logo", "logo", "logo", ""},
      {"1234", "1234", "", "1234"},
      {"cm10x", "cm10x", "cm10x", ""},
      {"cmr10.tfm", "cmr10.tfm", "cmr10.tfm", ""},
  };
  for (const Case& c : cases) {
    std::string name, root, size;
    SplitFontName(c.font, &name, &root, &size);
    EXPECT_EQ(name, c.name) << c.font;
    EXPECT_EQ(root, c.root) << c.font;
    EXPECT_EQ(size, c.size) << c.font;
  }
  // Outputs are optional.
  std::string root;
  // A null output pointer is skipped, not written.
  SplitFontName("cmr10", nullptr, &root, nullptr);
  EXPECT_EQ(root, "cmr");
}

// An empty element is included in every path. '/' and '\' compare equal, and ASCII letters compare
// without case. Only the shorter length is compared, so "/texmf/fonts" counts as included in
// "/texmf".
TEST(PathIncludedTest, ComparesSeparatorsAlikeAndLettersWithoutCase) {
  struct Case {
    std::string element, path;
    bool included;
  };
  // "[" and "{", or "@" and "`", differ as upper and lower letters do but are not letters, so they
  // stay unequal; non-ASCII bytes are not folded either.
  const Case cases[] = {
      {"", "/any/where", true},
      {"/texmf/fonts", "/texmf/fonts/tfm", true},
      {"/texmf/fonts", "\\TEXMF\\Fonts\\tfm", true},
      {"\\texmf", "/texmf", true},
      {"/texmf/fonts", "/texmf", true},  // only the shorter length is compared
      {"/texmf/fonts", "/texmf/fontz", false},
      {"/texmf/fonts", "/texmf_fonts", false},
      {"/a_1/b", "/A_1/B", true},
      {"/x[", "/x{", false},  // not letters: no case folding
      {"/x@", "/x`", false},
      {"/f\xc3\x89", "/f\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathIncluded(c.element, c.path), c.included)
        << c.element << " in " << c.path;
  }
}

// The list is colon-separated and is tried in order; the first element the path lies under is
// returned as the element spells it, or nullopt. Unlike PathIncluded, the element must end where
// the path ends or at a separator, so "/texmf/fontsx/a" is not under "/texmf/fonts" and "/texmf"
// is not under "/texmf/fonts".
TEST(SearchPathTest, FindsTheFirstElementThePathLiesUnder) {
  struct Case {
    std::string path, list;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"/texmf/fonts/tfm/x.tfm", "/texmf/fonts:/texmf", "/texmf/fonts"},
      {"/texmf/fonts/tfm/x.tfm", "/texmf:/texmf/fonts", "/texmf"},
      {"/texmf/fontsx/a", "/texmf/fonts", std::nullopt},
      {"\\TEXMF\\FONTS\\a", "/texmf/fonts", "/texmf/fonts"},
      {"/texmf/fonts", "/texmf/fonts", "/texmf/fonts"},
      {"/texmf", "/texmf/fonts", std::nullopt},
      {"/other/fonts/a", "/texmf/fonts:/var/fonts", std::nullopt},
      {"/var/fonts/pk/a.pk", "/texmf/fonts:/var/fonts", "/var/fonts"},
      {"/texmf/fonts/a", "/TeXMF/Fonts", "/TeXMF/Fonts"},  // the element's own spelling
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchPath(c.path, c.list), c.found) << c.path << " in " << c.list;
  }
}

}  // namespace
}  // namespace glyfo
