// The entry as callers see it: command names, help and usage texts, options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/testenv.h"

namespace glyfo {
namespace {

using test::Installation;

// Every command name the one binary answers to. The tests below link the binary under other
// spellings of these names and expect the command to be chosen from the name it was invoked as.
const char* const kNames[] = {"glyfopk",  "glyfotfm", "glyfotex", "glyfomf", "glyfolsr",
                              "glyfoupd", "glyfodir", "glyformd", "glyfonam"};

// kpathsea's version line, from the version of the kpathsea package the
// build found (pkg-config), which is the library the program runs with.
std::string Version() {
  // GLYFO_KPATHSEA_VERSION comes in as a compile-time string macro, so this line only holds if the
  // build defines it.
  return std::string("kpathsea version ") + GLYFO_KPATHSEA_VERSION;
}

// Returns an upper-cased copy, used to build invocation names such as "GLYFOPK" from "glyfopk".
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(c));
  return s;
}

// Each name is tried in four spellings: for example "glyfopk", "GLYFOPK", "glyfopk.exe" and
// "GLYFOPK.exe". The version line must always carry the plain lower-case name, so case and the
// ".exe" suffix are both dropped before the command is chosen.
TEST(CommandNamesTest, EveryNameInAnyCaseWithOrWithoutExe) {
  Installation inst;
  for (const char* name : kNames) {
    for (std::string invoked : {std::string(name), Upper(name),
                                std::string(name) + ".exe", Upper(name) + ".exe"}) {
      std::string link = inst.bin() + "/" + invoked;
      // No link is made for the plain spelling; the run relies on it already being reachable as
      // inst.bin() + "/" + name.
      if (invoked != name) {
        ASSERT_EQ(symlink(test::GlyfoBinary().c_str(), link.c_str()), 0);
      }
      // --version answers on standard error and leaves standard output empty, with status 0.
      test::RunResult r = inst.Command({link, "--version"});
      EXPECT_EQ(r.status, 0) << invoked;
      EXPECT_EQ(r.err, std::string(name) + " of " + Version() + ".\n") << invoked;
      EXPECT_EQ(r.out, "") << invoked;
    }
  }
}

// A name outside kNames is refused with status 1 before the option is looked at. The message
// repeats the full path as invoked, not just the base name.
TEST(CommandNamesTest, OtherNamesAreRefused) {
  Installation inst;
  std::string link = inst.bin() + "/glyfo-pk";
  ASSERT_EQ(symlink(test::GlyfoBinary().c_str(), link.c_str()), 0);
  test::RunResult r = inst.Command({link, "--help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "This program was incorrectly copied to the name " + link + "\n");
  // Running the binary under its own file name is refused the same way, so there is no default
  // command.
  r = inst.Command({test::GlyfoBinary(), "--version"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "This program was incorrectly copied to the name " +
                       test::GlyfoBinary() + "\n");
}

// Returns the usage body that follows the two header lines of --help. An unknown name gives "",
// and glyfotex has no entry, which is why HelpTest skips comparing its body.
std::string Usage(const std::string& name) {
  // Being static, the table is built once, on the first call.
  static const std::map<std::string, std::string> texts = {
      {"glyfopk",
       "Usage: glyfopk [OPTION] NAME [REDIRECT],\n\nCreate a PK font.\n\n"
       "--dpi DPI           use resolution DPI.\n"
       "--bdpi BDPI         use base resolution BDPI.\n"
       "--mag MAG           use magnificiation MAG.\n"
       "--mfmode MODE       use MODE as the METAFONT mode.\n"
       "--destdir DESTDIR   write fonts in DESTDIR.\n\n"
       "Try to create a PK file for NAME at resolution DPI, with an assumed\n"
       "device base resolution of BDPI, and a Metafont `mag' of MAG. Use MODE\n"
       "for the METAFONT mode.  Use DESTDIR for the root of where to install\n"
       "into, either the absolute directory name to use (if it starts with a\n"
       "/) or relative to the default DESTDIR (if not). REDIRECT, if supplied,\n"
       "is a string of the form '>&n', where n is the number of the file\n"
       "descriptor which is to receive, instead of stdout, the name of the\n"
       "newly created pk file.\n"},
      {"glyfotfm",
       "Usage: glyfotfm [--destdir DESTDIR] FONT.\n\n\n"
       "Makes a TFM file for FONT, if possible. Use DESTDIR for the root of where\n"
       "to install into, either the absolute directory name to use (if it starts\n"
       "with a /) or relative to the default DESTDIR (if not).\n"},
      {"glyfomf",
       "Usage : glyfomf FONT.\n\n\n"
       "Makes the Metafont source file for FONT, if possible. For example,\n"
       "`ecr12' or `cmr11'.\n"},
      {"glyfolsr",
       "Usage: glyfolsr [DIRS ...]\n\n\n"
       "Rebuild all necessary ls-R filename databases completely. If one or\n"
       "more arguments DIRS are given, these are used as texmf directories to\n"
       "build ls-R for. Else all directories in the search path for ls-R files\n"
       "($TEXMFDBS) are used.\n"},
      {"glyfoupd",
       "Usage : glyfoupd DIR FILE.\n\n  Update the ls-R file with an entry for FILE in "
       "DIR.\n"},
      {"glyfodir",
       "Usage : glyfodir DIRS...\n\n"
       "  Create each DIR, including any missing leading directories.\n"},
      {"glyformd", "Usage : glyformd DIRS ...\n\n  Recursively remove each DIR.\n"},
      {"glyfonam",
       "Usage : glyfonam NAME [DPI MODE] [DESTDIR].\n\n"
       "  Output the PK, TFM and MF names for a font NAME.\n"},
  };
  auto it = texts.find(name);
  return it == texts.end() ? "" : it->second;
}

// Each --help run must exit 0, print nothing on standard output, and write a header on standard
// error: "NAME of kpathsea version ..." then "Glyfo version 2.0", followed by the exact usage
// body.
TEST(HelpTest, HelpTextsAreExactAndCreateNothing) {
  Installation inst;
  for (const char* name : kNames) {
    test::RunResult r = inst.Command({name, "--help"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, "") << name;
    std::string head = std::string(name) + " of " + Version() + "\nGlyfo version 2.0\n";
    // ASSERT stops this test on a wrong header. Otherwise the substr(head.size()) below would
    // throw out_of_range when err is shorter than the header.
    ASSERT_EQ(r.err.substr(0, head.size()), head) << name;
    if (std::string(name) != "glyfotex") {
      EXPECT_EQ(r.err.substr(head.size()), Usage(name));
    }
  }
  // Checked once after all nine runs, so any single --help run that leaves a work directory or
  // temporary file fails the test.
  EXPECT_EQ(inst.LeftoverWorkDirs(), std::vector<std::string>{});
  EXPECT_EQ(test::ListDir(inst.tmp()), std::vector<std::string>{});
}

// One version everywhere: CMake's project() gives it to the program (its
// --help), and the manual page's title line and the Debian changelog's
// first entry must carry the same.
TEST(VersionTest, ProjectManualHelpAndChangelogAgree) {
  // HelpTest expects the literal "2.0", so both tests pass only while GLYFO_PROJECT_VERSION is
  // "2.0".
  const std::string version = GLYFO_PROJECT_VERSION;
  Installation inst;
  test::RunResult r = inst.Command({"glyfonam", "--help"});
  // Newlines on both sides require the version text to fill a whole line of the help output.
  EXPECT_NE(r.err.find("\nGlyfo version " + version + "\n"), std::string::npos) << r.err;

  std::string man = test::ReadFile(test::SourceDir() + "/docs/glyfo.1");
  // Searching for "\n.TH " matches the title macro only at a line start, so a .TH on the file's
  // very first line would not be found.
  size_t title = man.find("\n.TH ");
  ASSERT_NE(title, std::string::npos);
  // The length is the next newline minus the start after the found newline. For example, title at
  // 10 and the next newline at 40 gives substr(11, 29). With no later newline, the subtraction
  // wraps and substr takes everything to the end.
  std::string title_line = man.substr(title + 1, man.find('\n', title + 1) - title - 1);
  EXPECT_NE(title_line.find(" \"Glyfo " + version + "\" "), std::string::npos)
      << title_line;

  std::string changelog = test::ReadFile(test::SourceDir() + "/debian/changelog");
  // The header is cut at the first ';'. For example, "glyfo (2.0) unstable; urgency=low" gives
  // "glyfo (2.0) unstable". Without a ';', find gives npos and the whole file is compared.
  EXPECT_EQ(changelog.substr(0, changelog.find(';')), "glyfo (" + version + ") unstable");
}

// The operand counts implied by these rows: glyfoupd needs two, glyfotfm takes one, glyfotex needs
// three, glyfonam takes at most four, and glyfodir needs at least one. Extra operands are each
// quoted and joined by spaces.
TEST(ArgumentCountTest, MissingAndExtraArguments) {
  Installation inst;
  struct {
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {{"glyfoupd", "a"},
       "glyfoupd: Missing argument(s).\nTry `glyfoupd --help' for more information.\n"},
      {{"glyfotfm", "a", "b"},
       "glyfotfm: Extra arguments \"b\"\nTry `glyfotfm --help' for more information.\n"},
      {{"glyfotex", "a", "b"},
       "glyfotex: Missing argument(s).\nTry `glyfotex --help' for more information.\n"},
      {{"glyfonam", "a", "b", "c", "d", "e", "f"},
       "glyfonam: Extra arguments \"e\" \"f\"\nTry `glyfonam --help' for more "
       "information.\n"},
      {{"glyfodir"},
       "glyfodir: Missing argument(s).\nTry `glyfodir --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    test::RunResult r = inst.Command(c.argv);
    // argv[0] labels a failing row; each row must fail with status 1 and print nothing on standard
    // output.
    EXPECT_EQ(r.status, 1) << c.argv[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The hint repeats the name as invoked, without ".exe".
  std::string link = inst.bin() + "/GLYFOUPD.exe";
  ASSERT_EQ(symlink(test::GlyfoBinary().c_str(), link.c_str()), 0);
  // With no operands, the message's prefix is the lower-case command name, while the hint keeps
  // the invoked case.
  test::RunResult r = inst.Command({link});
  EXPECT_EQ(
      r.err,
      "glyfoupd: Missing argument(s).\nTry `GLYFOUPD --help' for more information.\n");
  // Failed runs must also leave the temporary directory empty.
  EXPECT_EQ(test::ListDir(inst.tmp()), std::vector<std::string>{});
}

// The four spellings are a single dash, "--dpi=300", the prefix "dp" and a single dash with "=".
// --debug 1024 enables the "SetVal" trace that shows the value reaching the table.
TEST(OptionsTest, FormsAbbreviationsAndPlaces) {
  Installation inst;
  // Every form sets DPI for glyfopk; the trace shows the table write. The
  // font name is invalid, so the run stops right after the set-up.
  for (std::vector<std::string> form : {std::vector<std::string>{"-dpi", "300"},
                                        {"--dpi=300"},
                                        {"--dp", "300"},
                                        {"-dp=300"}}) {
    std::vector<std::string> argv{"glyfopk", "--debug", "1024"};
    argv.insert(argv.end(), form.begin(), form.end());
    argv.push_back("bad;name");
    test::RunResult r = inst.Command(argv);
    // form[0] labels which spelling failed.
    EXPECT_NE(r.err.find("SetVal DPI <= 300\n"), std::string::npos) << form[0];
  }
  // Options among the operands; options a command does not use are accepted.
  test::RunResult r =
      inst.Command({"glyfotex", "a", "--dpi", "300", "b", "-mfmode=cx", "c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // --debug bits add up; --mfmode / keeps the mode.
  inst.WriteGlyfoCnf("# nothing\n");
  // glyfo.cnf sets no mode here, and "/" leaves the mode unset, so the trace shows the default
  // ljfour being chosen. Passing 512 and 1024 in two --debug options enables both traces.
  r = inst.Command(
      {"glyfopk", "--debug", "512", "--debug=1024", "--mfmode", "/", "bad;"});
  EXPECT_NE(r.err.find(
                "SetVal default MODE ... GetVal MODE => (null)\nSetVal MODE <= ljfour\n"),
            std::string::npos);
  // 512 is set as well.
  EXPECT_NE(r.err.find("Reading glyfo_cnf file: " + inst.dist() + "/web2c/glyfo.cnf\n"),
            std::string::npos);
}

// An abbreviation matching more than one option, an unknown option, and an option missing its
// value at the end all exit 1. An empty temporary directory afterwards shows the run stopped
// before creating anything.
TEST(OptionsTest, BadOptionsFailBeforeTheSetUp) {
  Installation inst;
  struct {
    std::vector<std::string> argv;
    std::string message;
  } cases[] = {
      {{"glyfopk", "--de", "1", "cmr10"}, "option '--de' is ambiguous"},
      {{"glyfotex", "--frobnicate", "a", "b", "c"}, "unrecognized option '--frobnicate'"},
      {{"glyfopk", "cmr10", "--dpi"}, "option '--dpi' requires an argument"},
  };
  for (const auto& c : cases) {
    test::RunResult r = inst.Command(c.argv);
    EXPECT_EQ(r.status, 1) << c.message;
    // Only a substring is checked, so whatever surrounds the parser's message is not pinned.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::ListDir(inst.tmp()), std::vector<std::string>{});
}

// The TEXMFMAIN line is put before the existing configuration. Every command, even with --help,
// must then stop with status 1 and the two-line message.
TEST(InstallationTest, MissingRootStopsEveryCommand) {
  Installation inst;
  std::string cnf = test::ReadFile(inst.cnf());
  test::WriteFile(inst.cnf(), "TEXMFMAIN = " + inst.root() + "/nowhere\n" + cnf);
  for (const char* name : kNames) {
    for (const char* arg : {"--help", "x"}) {
      test::RunResult r = inst.Command({name, arg});
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_EQ(r.err,
                std::string(name) +
                    ": $TEXMFMAIN is undefined or points to a non-existent directory;\n" +
                    name + ": check your installation.\n");
    }
  }
  // GY_TEXMFMAIN names the root instead.
  test::RunResult r =
      inst.Command({"glyfotex", "a", "b", "c"}, {{"GY_TEXMFMAIN", inst.dist()}});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Both three and five operands are accepted; glyfotex prints nothing and creates nothing.
TEST(GlyfotexTest, DoesNothingAndSucceeds) {
  Installation inst;
  for (std::vector<std::string> argv :
       {std::vector<std::string>{"glyfotex", "a", "b", "c"},
        {"glyfotex", "a", "b", "c", "d", "e"}}) {
    test::RunResult r = inst.Command(argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(test::ListDir(inst.tmp()), std::vector<std::string>{});
}

TEST(DescriptorsTest, ClosedStandardDescriptorsTakeNoResult) {
  Installation inst;
  // With descriptor 1 closed, the capture file must not become descriptor 1.
  test::RunResult r = test::Launch(inst, {"glyfotex", "a", "b", "c"}, {.closed = {1}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ListDir(inst.tmp()), std::vector<std::string>{});
}

}  // namespace
}  // namespace glyfo
