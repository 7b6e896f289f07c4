// Pattern matching: egrep syntax, leftmost-longest, groups, the cache, literal text.
#include "base/grep.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "support/debugmask.h"
#include "support/inprocess.h"
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime counts the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace glyfo {
namespace {

using Result = std::optional<std::vector<std::string>>;
using Strings = std::vector<std::string>;

class GrepTest : public ::testing::Test {
 protected:
  void SetUp() override { test::InitInProcess(); }
};

TEST_F(GrepTest, GroupsAndNonMatches) {
  const char* assignment =
      "^[[:space:]]*([[:alnum:]_]+)=[[:space:]]*([^[:space:]]*)[[:space:]]*.*$";
  EXPECT_EQ(Grep(assignment, "MODE=ljfour", 2),
            Result(Strings{"MODE=ljfour", "MODE", "ljfour"}));
  EXPECT_EQ(Grep(assignment, "MODE = cx", 2), std::nullopt);
  EXPECT_EQ(Grep("([^ \t<[\"]*.enc)", "ptmr8r Times-Roman <8r.enc <utmr8a.pfb", 1),
            Result(Strings{"8r.enc", "8r.enc"}));
  // One group asked for as two: the second is empty.
  EXPECT_EQ(Grep("(a)", "xa", 2), Result(Strings{"a", "a", ""}));
  EXPECT_EQ(Grep("a|(b)", "a", 1), Result(Strings{"a", ""}));
}

TEST_F(GrepTest, LeftmostLongestAndEgrepSyntax) {
  EXPECT_EQ(Grep("a|ab|abc", "xabcd", 0), Result(Strings{"abc"}));
  EXPECT_EQ(Grep("x{2,3}", "axxxxb", 0), Result(Strings{"xxx"}));
  // A backslash in brackets is an ordinary character.
  EXPECT_EQ(Grep("^:[[:space:]]+\\$\\{([[:alnum:]_]+)=([^\\}]*)\\}", ": ${X=a b c}", 2),
            Result(Strings{": ${X=a b c}", "X", "a b c"}));
  EXPECT_EQ(Grep("=([^\\}]*)\\}", "=a\\b}", 1), std::nullopt);
}

TEST_F(GrepTest, EmptyTextNeverCompiles) {
  test::ScopedDebug debug(1024);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Grep("(unclosed", "", 1), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Grep\n\t(unclosed\n\tin\n\t\n");
}

TEST_F(GrepTest, SecondUseIsCached) {
  test::ScopedDebug debug(1024);
  testing::internal::CaptureStderr();
  Grep("cache(d)", "cached", 1);
  Grep("cache(d)", "cached", 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Grep\n\tcache(d)\n\tin\n\tcached\n\tCompiling the regexp\n"
            "String 0 matches cached\nString 1 matches d\n"
            "Grep\n\tcache(d)\n\tin\n\tcached\n\tAlready compiled\n"
            "String 0 matches cached\nString 1 matches d\n");
}

TEST_F(GrepTest, EscapedTextMatchesLiterally) {
  for (std::string text : {"a+b(c)[d]{1}.*?|^$\\", "/tmp/t+x/(fonts)", "cmr10", "a\nb"}) {
    std::string pattern = "^" + EscapePattern(text) + "$";
    EXPECT_EQ(Grep(pattern, text, 0), Result(Strings{text})) << text;
    EXPECT_EQ(Grep(pattern, text + "x", 0), std::nullopt) << text;
  }
  EXPECT_EQ(Grep(EscapePattern("a.c"), "abc", 0), std::nullopt);
  EXPECT_EQ(Grep(EscapePattern("a\nb"), "b", 0), std::nullopt);  // no alternative
}

TEST_F(GrepTest, InvalidPatternEndsTheRun) {
  EXPECT_EXIT(Grep("(unclosed", "text", 1), ::testing::ExitedWithCode(1),
              "fatal: Can't compile regex \\(unclosed\n\\.\n");
}

// Resetting the cache gives back the memory of every compiled pattern: a
// process that matches endless new patterns (a fuzzer) stays bounded.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(GrepTest, ResetGivesTheCacheMemoryBack) {
  ResetPatternCache();
  size_t before = AllocatedBytes();
  for (int i = 0; i < 2000; ++i)
    Grep("(a|b)+x" + std::to_string(i) + "[0-9]*", "abx1", 1);
  size_t filled = AllocatedBytes();
  ResetPatternCache();
  size_t after = AllocatedBytes();
  EXPECT_GT(filled, before + 2000 * 256);  // at least the fastmaps were kept
  EXPECT_LT(after, before + (filled - before) / 20);
  // Patterns compile again after a reset.
  EXPECT_EQ(Grep("(a|b)+x1", "abx1", 1), Result(Strings{"abx1", "b"}));
}

}  // namespace
}  // namespace glyfo
