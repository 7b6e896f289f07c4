// What a test needs from the machine it runs on, and where scripts/bootstrap
// unpacked the TeX tools and fonts. A package build runs the suite as an
// ordinary user, without network and without third_party/: a test whose
// need is not met there is skipped with a message naming what is missing,
// instead of failing. scripts/test fails when any test was skipped, so
// nothing is skipped where CI runs (root, tools and fonts present).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace glyfo::test {

// The folder of mf (the binary mf-nowin), gftopk, gsftopk, ps2pk, pktype,
// tftopl and kpsewhich; fixed when the tests are configured.
std::string ToolsDir();
// The URW base 35 Type 1 fonts (.t1 outlines and .afm metrics).
std::string UrwFontsDir();
// The Latin Modern texmf fonts: type1/, afm/, tfm/, enc/ and map/ below it.
std::string LatinModernDir();

// Whether the machine offers what the Require functions below ask for.
bool HaveRoot();
bool HaveStrace();
bool HaveTeXTools();
bool HaveFonts();

// Each records a skip of the running test (GTEST_SKIP) with a message
// naming what is missing, and returns. Called from a fixture's SetUp,
// GoogleTest then skips the test body; in a test body, or to stop the rest
// of a SetUp, wrap the calls in GLYFO_REQUIRE.
void RequireRoot();      // runs as root: other users' files and processes
void RequireStrace();    // /usr/bin/strace
void RequireTeXTools();  // the tools of ToolsDir()
void RequireFonts();     // the URW and Latin Modern fonts

}  // namespace glyfo::test

// Calls each requirement (e.g. GLYFO_REQUIRE(RequireRoot(), RequireStrace()))
// and returns from the calling function when any of them skipped the test.
#define GLYFO_REQUIRE(...)                    \
  do {                                        \
    (__VA_ARGS__);                            \
    if (::testing::Test::IsSkipped()) return; \
  } while (0)
