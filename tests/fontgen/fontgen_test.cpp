// In-process tests of the generators' pieces: the strange-path log check,
// the command templates, and the mode query's reading.
#include "fontgen/fontgen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "child/command.h"
#include "fontgen/generator.h"
#include "settings/variables.h"
#include "support/inprocess.h"
#include "support/mfbase.h"
#include "support/testenv.h"

namespace glyfo::test {
namespace {

// A log counts as 1 only when at least one line starts with "! Strange path" and no other line
// starts with "!". An error marker that is indented is not at a line start, so it is not seen at
// all, and a log with no error lines gives 0.
TEST(StrangePathsOnlyTest, Logs) {
  struct Case {
    const char* log;
    int expected;
  };
  const Case cases[] = {
      {"This is METAFONT\n! Strange path (turning number is zero).\nmore\n", 1},
      {"! Strange path (turning number is zero).\n! Strange path again.\n", 1},
      {"! Strange path (turning number is zero).\n! Undefined coordinate.\n", 0},
      {"! Undefined coordinate.\n! Strange path (turning number is zero).\n", 0},
      {"no errors at all\n", 0},
      {"", 0},
      {"  ! Strange path, but not at the line start\n", 0},
      {"! Strange path without a newline at the end", 1},
  };
  // One file is rewritten for each case, so every check reads only that case's log.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    WriteFile(dir / "x.log", c.log);
    EXPECT_EQ(StrangePathsOnly(dir / "x.log"), c.expected);
  }
  // A line longer than any buffer is still one line.
  WriteFile(dir / "x.log", "! Strange path " + std::string(100000, 'x') + "\n! Other\n");
  EXPECT_EQ(StrangePathsOnly(dir / "x.log"), 0);
}

// The template is split on spaces first and each piece is then substituted, so a value holding
// spaces or ';' stays one argument. The text form joins the arguments with spaces and does not
// quote them.
TEST(TemplateCommandTest, SplitsBeforeExpanding) {
  InitInProcess();
  SetVal("ps_to_pk", "conv --evil");
  SetVal("NAME", "a b;c");
  SetVal("DPI", "600");
  ChildCommand command = TemplateCommand("$ps_to_pk $NAME $DPI");
  EXPECT_EQ(command.argv, (std::vector<std::string>{"conv --evil", "a b;c", "600"}));
  EXPECT_EQ(command.text, "conv --evil a b;c 600");
  // MetafontCommand passes the whole first line as one argument, with the magnification's
  // backslashes kept as given; only the text form wraps that argument in double quotes.
  ChildCommand mf = MetafontCommand("ljfour", "magstep\\(0.5\\)", "cmr10");
  EXPECT_EQ(
      mf.argv,
      (std::vector<std::string>{
          "mf", "\\mode:=ljfour; mag:=magstep\\(0.5\\); nonstopmode; input cmr10"}));
  EXPECT_EQ(mf.text,
            "mf \"\\mode:=ljfour; mag:=magstep\\(0.5\\); nonstopmode; input cmr10\"");
}

// What may stand after "\\mode:=" and "mag:=" in Metafont's first line.
TEST(MetafontValuesTest, ModeNamesAndMagnifications) {
  // Accepted mode names are made of ASCII letters and underscores, and the empty name is accepted
  // too. A digit, space, punctuation, backslash, quote or non-ASCII byte rejects the name.
  for (const char* mode : {"ljfour", "modeless", "CanonCX", "ibm_a", "_x", ""}) {
    EXPECT_TRUE(IsMetafontModeName(mode)) << mode;
  }
  for (const char* mode : {"lj4", "lj four", "ljfour;", "lj-four", "lj.four", "x:=1",
                           "lj%", "lj\\four", "lj\"", "\xc3\xa9"}) {
    EXPECT_FALSE(IsMetafontModeName(mode)) << mode;
  }
  // What callers write: numbers, kpathsea's N+M/D, magstep with and
  // without escaped parentheses, products and quotients of these.
  for (const char* mag : {"1", "0.5", ".5", "1+0/600", "2+120/600", "magstep(0.5)",
                          "magstep\\(0.5\\)", "magstep(-1)", "magstep 2", "2*magstep(1)",
                          "1.2 * magstep(0.5) / 3", "(1+1)/3"}) {
    EXPECT_TRUE(IsMagnification(mag)) << mag;
  }
  // Rejected are anything that could end or extend the statement (';', '%', quotes, '=', ':',
  // brackets, braces, '#'), any whitespace other than a plain space, any word other than
  // lower-case magstep, and the empty string.
  for (const char* mag : {"1;",
                          "1; showstopping:=1",
                          "1%",
                          "1\"",
                          "1=2",
                          "1:2",
                          "1\t",
                          "1\n",
                          "1&2",
                          "1,2",
                          "1[2]",
                          "1{2}",
                          "1#",
                          "1 scantokens char 59",
                          "magstep(1) end",
                          "1 input x",
                          "magsteps(1)",
                          "Magstep(1)",
                          "x",
                          "",
                          "\xc3\xa9"}) {
    EXPECT_FALSE(IsMagnification(mag)) << mag;
  }
}

// The mode query through a stand-in mf that prints what the case says.
TEST(ModeResolutionTest, ReadsTheLastResolutionLine) {
  struct Case {
    const char* output;
    int expected;
  };
  const Case cases[] = {
      {"This is METAFONT\nBDPI= 600\n", 600},
      {"BDPI= 300\nBDPI= 1270\n", 1270},
      {"nothing here\n", 0},
      {"BDPI= 600dpi\n", 600},
  };
  TempDir dir;
  std::string old_path = getenv("PATH");
  setenv("PATH", (dir.path() + ":" + old_path).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    WriteStandIn(dir.path(), "mf", std::string("printf '") + c.output + "'\n");
    // The result is the number on the last line that starts with "BDPI= "; digits followed by
    // other text still count, and output with no such line gives 0.
    EXPECT_EQ(ModeResolution("ljfour"), c.expected);
  }
  // The query is one argument with the mode in it.
  WriteStandIn(dir.path(), "mf", "printf 'BDPI= %s\\n' \"$#\"\n");
  EXPECT_EQ(ModeResolution("a b; c"), 1);
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace glyfo::test
