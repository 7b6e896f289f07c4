// The variable table: case-insensitive names, the environment behind it, defaults.
#include "base/kpse.h"
#include "settings/variables.h"
#include "support/inprocess.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace glyfo {
namespace {

class VariableTableTest : public ::testing::Test {
 protected:
  // InitInProcess runs only once per process, so the table keeps its entries from test to test;
  // each test uses names that no other test sets.
  void SetUp() override { test::InitInProcess(); }
};

// Names match without case, and SetVal returns the value it stored. A variable set to "" differs
// from one that was never set, which yields nullopt.
TEST_F(VariableTableTest, NamesIgnoreCaseAndLastSetWins) {
  SetVal("vt_mode", "cx");
  EXPECT_EQ(GetVal("VT_MODE"), "cx");
  SetVal("Vt_Mode", "ljfour");
  EXPECT_EQ(GetVal("vt_mode"), "ljfour");
  EXPECT_EQ(SetVal("VT_EMPTY", ""), "");
  EXPECT_EQ(GetVal("vt_empty"), "");  // empty, not absent
  EXPECT_EQ(GetVal("VT_NEVER_SET_ANYWHERE"), std::nullopt);
}

// A name missing from the table is looked up with getenv, which needs the exact case.
// SetValDefault then returns the environment's value without storing it.
TEST_F(VariableTableTest, EnvironmentIsReadWithExactCaseAndNotCopied) {
  setenv("VT_FROM_ENV", "env-value", 1);
  EXPECT_EQ(GetVal("VT_FROM_ENV"), "env-value");
  EXPECT_EQ(GetVal("vt_from_env"), std::nullopt);  // getenv is exact-case
  EXPECT_EQ(SetValDefault("VT_FROM_ENV", "default"), "env-value");
  // The default did not copy the environment's value into the table.
  unsetenv("VT_FROM_ENV");
  EXPECT_EQ(GetVal("VT_FROM_ENV"), std::nullopt);
}

// A default is stored only when the name has no value at all; a stored "" blocks it, and so does
// an earlier default given under another case.
TEST_F(VariableTableTest, DefaultAppliesOnlyToUnsetNames) {
  SetVal("VT_SET_EMPTY", "");
  EXPECT_EQ(SetValDefault("VT_SET_EMPTY", "x"), "");
  EXPECT_EQ(SetValDefault("VT_UNSET", "x"), "x");
  EXPECT_EQ(SetValDefault("vt_unset", "y"), "x");
}

// Nothing is traced without bit 1024. With it, an absent value shows as "(null)" and is followed
// by the set; the second default finds d and sets nothing. The mask is restored by hand before the
// check.
TEST_F(VariableTableTest, TracesOnlyWithDebugBit) {
  testing::internal::CaptureStderr();
  SetVal("VT_QUIET", "1");
  GetVal("VT_QUIET");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  unsigned saved = kpse::DebugMask();
  kpse::AddDebugBits(1024);
  testing::internal::CaptureStderr();
  SetValDefault("VT_TRACED", "d");
  SetValDefault("VT_TRACED", "e");
  std::string err = testing::internal::GetCapturedStderr();
  kpse::SetDebugMask(saved);
  EXPECT_EQ(err,
            "SetVal default VT_TRACED ... GetVal VT_TRACED => (null)\n"
            "SetVal VT_TRACED <= d\n"
            "SetVal default VT_TRACED ... GetVal VT_TRACED => d\n");
}

}  // namespace
}  // namespace glyfo
