// Expansion of $NAME and ${NAME}: values, warnings, the self-reference guard, "!!".
#include "settings/expand.h"
#include "settings/variables.h"
#include "support/debugmask.h"
#include "support/inprocess.h"
#include <gtest/gtest.h>

namespace glyfo {
namespace {

// One expansion: the input, the expected result and the exact text expected on standard error.
struct ExpandCase {
  const char* text;
  const char* result;
  const char* warning;  // what goes to standard error
};

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {
 protected:
  // EX_NESTED shows that a value is expanded again. EX_A and EX_B name each other, so expanding
  // either trips the self-reference guard.
  void SetUp() override {
    test::InitInProcess();
    SetVal("NAME", "cmr10");
    SetVal("EX_NESTED", "$NAME/x");
    SetVal("EX_A", "$EX_B");
    SetVal("EX_B", "$EX_A");
  }
};

TEST_P(ExpandTest, GivesResultAndWarning) {
  const ExpandCase& c = GetParam();
  testing::internal::CaptureStderr();
  // Standard error is captured around this one call, so a case whose warning is "" asserts that
  // nothing was printed.
  std::string result = Expand(c.text);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
}

// An unknown name such as NAMEx expands to nothing without a warning. A broken "$" construct warns
// and drops what it covers. "!!" is removed only at the start of a path element, repeatedly
// ("!!!!/a" gives "/a"). Bytes outside ASCII pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTest,
    ::testing::Values(
        ExpandCase{"plain/text", "plain/text", ""},
        ExpandCase{"$NAME.tfm", "cmr10.tfm", ""}, ExpandCase{"${NAME}x", "cmr10x", ""},
        ExpandCase{"$NAMEx", "", ""},  // a variable called NAMEx
        ExpandCase{"a${}b", "ab", ""}, ExpandCase{"$EX_NESTED", "cmr10/x", ""},
        ExpandCase{"$GLYFO_CNF_ONLY", "fromcnf", ""},  // only texmf.cnf knows it
        ExpandCase{"a$/b", "ab",
                   "warning: a$/b: Unrecognized variable construct `$/'.\n"},
        ExpandCase{"ab$", "ab", "warning: ab$: Unrecognized variable construct `$'.\n"},
        ExpandCase{"x${ABC", "x", "warning: x${ABC: No matching } for ${.\n"},
        ExpandCase{
            "$EX_A", "",
            "warning: kpathsea: variable `EX_A' references itself (eventually).\n"},
        ExpandCase{"!!/usr/tex:!!/var/tex", "/usr/tex:/var/tex", ""},
        ExpandCase{"!!!!/a", "/a", ""}, ExpandCase{"/a!!b:x!!", "/a!!b:x!!", ""},
        ExpandCase{"\xc3\xa9$NAME\xc3\xa9",
                   "\xc3\xa9"
                   "cmr10\xc3\xa9",
                   ""}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) {
      // Test names are built from the index because the case texts hold characters that GoogleTest
      // does not allow in parameter names.
      return "Case" + std::to_string(info.index);
    });

TEST(ExpandTrace, DebugBitTracesTheResult) {
  test::InitInProcess();
  SetVal("EX_T", "v");
  // Bit 1024 turns on the expansion trace. The mask is restored when `debug` leaves scope, so
  // later tests stay quiet.
  test::ScopedDebug debug(1024);
  testing::internal::CaptureStderr();
  Expand("<$EX_T>");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Expanding variable <$EX_T> into <v>\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace glyfo
