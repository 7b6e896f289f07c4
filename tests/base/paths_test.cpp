// The string and path helpers.
#include "base/paths.h"
#include "support/inprocess.h"
#include <gtest/gtest.h>

namespace glyfo {
namespace {

TEST(PathsTest, ConcatPathsNormalisesSeparators) {
  test::InitInProcess();
  // An empty side still gets the joining '/', and backslashes after a drive prefix come out as
  // '/'.
  const char* cases[][3] = {
      {"a/", "/b", "a/b"},
      {"a", "b", "a/b"},
      {"", "b", "/b"},
      {"a", "", "a/"},
      {"c:\\tmp\\x", "astdout", "c:/tmp/x/astdout"},
  };
  for (auto& c : cases) EXPECT_EQ(ConcatPaths(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
}

TEST(PathsTest, NormalizeSlashesInPlace) {
  // The C++ text is a, two backslashes, b, two slashes, c; each run collapses to one '/'.
  std::string text = "a\\\\b//c";
  NormalizeSlashes(text);
  EXPECT_EQ(text, "a/b/c");
  text = "\\\\x//";
  NormalizeSlashes(text);
  EXPECT_EQ(text, "/x/");
}

TEST(PathsTest, SubstituteReplacesFirstOccurrenceOnly) {
  test::InitInProcess();
  EXPECT_EQ(Substitute("axbx", "x", "y"), "aybx");
  EXPECT_EQ(Substitute("abc", "z", "y"), "abc");
  // An empty `from` is found at position 0, so `to` goes in front.
  EXPECT_EQ(Substitute("abc", "", "y"), "yabc");
}

TEST(PathsTest, DirName) {
  // A run of separators before the last component is dropped whole ("a//b" gives "a"), a drive
  // root keeps its '/', and a trailing separator is ignored.
  const char* cases[][2] = {{"cmr10.mf", "."}, {"/a", "/"},   {"c:/a", "c:/"},
                            {"a/b/c", "a/b"},  {"a//b", "a"}, {"a/b/", "a/b"}};
  for (auto& c : cases) EXPECT_EQ(DirName(c[0]), c[1]) << c[0];
}

TEST(PathsTest, StripSuffixCutsTheCallersText) {
  std::string path = "c:/fonts/ecrm1000.tfm";
  EXPECT_EQ(StripSuffix(path, ".TFM"), "ecrm1000");
  EXPECT_EQ(path, "c:/fonts/ecrm1000");
  path = "c:/fonts/ecrm1000.tfm";
  // An empty suffix cuts nothing from either the result or `path`.
  EXPECT_EQ(StripSuffix(path, ""), "ecrm1000.tfm");
  EXPECT_EQ(path, "c:/fonts/ecrm1000.tfm");
  path = "c:/fonts/";
  EXPECT_EQ(StripSuffix(path, ".tfm"), "");
  // The drive colon ends the directory part like a separator.
  path = "c:x.tfm";
  EXPECT_EQ(StripSuffix(path, ".tfm"), "x");
  path = "\\dir\\tfm";  // shorter than the suffix after the separator
  EXPECT_EQ(StripSuffix(path, ".tfm"), "tfm");
}

}  // namespace
}  // namespace glyfo
