// glyfopk in the hermetic test installation: the Metafont route as kpathsea
// starts it, result hand-off, existing fonts, mode settling, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// True when part occurs anywhere in text; an empty part always matches, since find of an empty
// string returns 0.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Compares the tail of text with end. The size test comes first because text.size() - end.size()
// is unsigned and would wrap around if end were longer; an empty end always matches.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each test gets its own Installation, filled by FillEmptyTrees in SetUp before any command runs,
// so file listings taken inside a test start from that filled state.
class GlyfoPkTest : public ::testing::Test {
 protected:
  void SetUp() override { FillEmptyTrees(inst_); }

  // Builds the command as glyfopk, then the options in the given order, then the font name last;
  // env and run are passed on to Installation::Command unchanged.
  RunResult Pk(const std::vector<std::string>& options, const std::string& font,
               const std::map<std::string, std::string>& env = {},
               LaunchOptions run = {}) {
    std::vector<std::string> argv = {"glyfopk"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(font);
    return inst_.Command(argv, env, run);
  }

  // The ls-R of the tree that holds `path` lists it.
  void ExpectListed(const std::string& path) {
    // db receives what ListedInDatabase read, so a failure prints the database next to the path it
    // lacks.
    std::string db;
    EXPECT_TRUE(ListedInDatabase(inst_, path, &db)) << path << "\n" << db;
  }

  // Called at the end of a test: the installation must report no leftover work directories and no
  // temporaries below its root. Comparing with empty vectors makes a failure print the names that
  // were found.
  void ExpectCleanRun() {
    EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
    EXPECT_EQ(Temporaries(inst_.root()), std::vector<std::string>());
  }

  Installation inst_;
};

// Uses the full option set the comment at the top describes, then checks the exact standard
// output, the resolution that PkType reads from the new file, its ls-R entry and the order of the
// messages on standard error.
TEST_F(GlyfoPkTest, KpathseaCallInstallsRegistersAndPrintsOnlyThePath) {
  GLYFO_REQUIRE(RequireTeXTools());
  // 1+0/600 is a whole part plus a remainder over the base resolution: 1 + 0/600 = 1, so 600 dpi
  // at a 600 base means no magnification.
  RunResult r =
      Pk({"--mfmode", "ljfour", "--bdpi", "600", "--mag", "1+0/600", "--dpi", "600"},
         "gyrect10");
  ASSERT_EQ(r.status, 0) << r.err;
  // The PK goes into the dist tree as fonts/pk/MODE/public/glyfotest/dpiDPI/NAME.pk.
  std::string pk = inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
  EXPECT_EQ(r.out, pk);  // no newline, nothing else
  RunResult type = PkType(pk);
  EXPECT_EQ(type.status, 0) << type.err;
  EXPECT_TRUE(Contains(type.out, "(600 dpi)")) << type.out;
  ExpectListed(pk);
  ExpectCleanRun();
  // Metafont's own output went to standard error, after our line.
  size_t running = r.err.find(
      "glyfopk: Running mf \"\\mode:=ljfour; mag:=1+0/600; nonstopmode; input "
      "gyrect10\"\n");
  ASSERT_NE(running, std::string::npos) << r.err;
  // The search starts at running, so Metafont's output line is only found after glyfopk's own
  // Running line; this checks the order as well as the presence.
  size_t output = r.err.find("Output written on gyrect10.600gf", running);
  EXPECT_NE(output, std::string::npos) << r.err;
  // The success line has to be the very last text on standard error.
  EXPECT_TRUE(EndsWith(r.err, "glyfopk: " + pk + ": successfully generated.\n")) << r.err;
}

TEST_F(GlyfoPkTest, MagnificationForms) {
  GLYFO_REQUIRE(RequireTeXTools());
  // One magnification form and the resolution it should produce.
  struct Case {
    std::string dpi, mag;
  };
  // kpathsea starts generators without a shell: the backslashes arrive.
  for (const Case& c : {Case{"1200", "2+0/600"}, Case{"657", "magstep\\(0.5\\)"}}) {
    SCOPED_TRACE(c.mag);
    // The expected dpi follows from the mag at base 600: 2+0/600 gives 2 × 600 = 1200;
    // magstep(0.5) is √1.2 ≈ 1.0954, and 600 × 1.0954 ≈ 657.
    RunResult r =
        Pk({"--mfmode", "ljfour", "--bdpi", "600", "--mag", c.mag, "--dpi", c.dpi},
           "gyrect10");
    ASSERT_EQ(r.status, 0) << r.err;
    // The directory carries the dpi, and Metafont's gf extension carries the same number, as in
    // gyrect10.657gf.
    EXPECT_EQ(r.out, inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi" + c.dpi +
                         "/gyrect10.pk");
    EXPECT_TRUE(Contains(r.err, "Output written on gyrect10." + c.dpi + "gf")) << r.err;
    RunResult type = PkType(r.out);
    EXPECT_TRUE(Contains(type.out, "(" + c.dpi + " dpi)")) << type.out;
  }
  ExpectCleanRun();
}

// Run by hand without --mag, Metafont magnifies the mode's base resolution
// to the one asked for; the debug lines show the options as given.
TEST_F(GlyfoPkTest, WithoutMagTheResolutionGivesTheMagnification) {
  GLYFO_REQUIRE(RequireTeXTools());
  // The derived mag is the resolution over the base: 600 gives 600/600, 720 gives 720/600 = 1.2.
  for (std::string dpi : {"600", "720"}) {
    SCOPED_TRACE(dpi);
    RunResult r =
        Pk({"--mfmode", "ljfour", "--bdpi", "600", "--dpi", dpi, "--debug", "512"},
           "gyrect10");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi" + dpi +
                         "/gyrect10.pk");
    // The Mag debug line ends right after its tab and label, because no --mag was given.
    EXPECT_TRUE(Contains(r.err, "\tMag: \n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "glyfopk: Running mf \"\\mode:=ljfour; mag:=" + dpi +
                                    "/600; nonstopmode; input gyrect10\"\n"))
        << r.err;
    RunResult type = PkType(r.out);
    EXPECT_TRUE(Contains(type.out, "(" + dpi + " dpi)")) << type.out;
  }
  ExpectCleanRun();
}

TEST_F(GlyfoPkTest, ResultOnDescriptorThree) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::string fd3;
  // extra_fd opens descriptor 3 for the child and extra_out collects what arrives on it in fd3.
  LaunchOptions run;
  run.extra_fd = 3;
  run.extra_out = &fd3;
  RunResult r = inst_.Command(
      {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10", ">&3"}, {}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // No --mfmode or --bdpi was given; the path still shows ljfour at 600 dpi.
  EXPECT_EQ(fd3, inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk");

  // Octal and hexadecimal forms name the same descriptor.
  for (std::string redirect : {">&0x3", ">&03"}) {
    // Cleared so each form is judged only by what its own run wrote.
    fd3.clear();
    r = inst_.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10", redirect}, {},
                      run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << redirect;
    EXPECT_TRUE(EndsWith(fd3, "/dpi600/gyrect10.pk")) << redirect;
  }
}

TEST_F(GlyfoPkTest, BadRedirectArgumentsAreReportedAndIgnored) {
  GLYFO_REQUIRE(RequireTeXTools());
  // A run without any redirection gives the result that every later run must repeat on standard
  // output.
  RunResult first = Pk({"--dpi", "600", "--mag", "1"}, "gyrect10");
  ASSERT_EQ(first.status, 0) << first.err;
  // Out of range (256, -1), trailing junk (3x), a missing > or &, a bare number, nothing after >&,
  // and a number too large for any integer: each is reported, then the result still goes to
  // standard output.
  for (std::string bad :
       {">&256", ">&-1", ">&3x", "&3", "3", ">&", ">&99999999999999999999"}) {
    SCOPED_TRACE(bad);
    RunResult r =
        inst_.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10", bad});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, first.out);
    // rfind starting at position 0 can only match at 0, so this checks the message opens standard
    // error.
    EXPECT_EQ(
        r.err.rfind("glyfopk: argument '" + bad + "' ignored - bad file number\n", 0), 0u)
        << r.err;
  }
  // >&1 is standard output: no message.
  RunResult one =
      inst_.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10", ">&1"});
  EXPECT_EQ(one.out, first.out);
  EXPECT_FALSE(Contains(one.err, "bad file number"));
  // With three arguments the second is not a redirection.
  RunResult three = inst_.Command(
      {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10", ">&3", "extra"});
  EXPECT_EQ(three.status, 0);
  EXPECT_EQ(three.out, first.out);
  EXPECT_FALSE(Contains(three.err, "bad file number"));
}

TEST_F(GlyfoPkTest, ExistingPkIsTheResultWithoutGenerating) {
  std::string dir = inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600";
  MakeDir(dir);
  // Kept to compare byte for byte after the run: the installed file must not be rewritten.
  const std::string installed = MinimalPk();
  WriteFile(dir + "/gyrect10.pk", installed);
  // A recorder in front of mf: only the mode query may reach it.
  std::string stand_ins = inst_.root() + "/stand-ins";
  // This mf appends its first argument to mf-calls before running the real Metafont, so the file
  // logs every call; generation passes nonstopmode, the mode query does not.
  WriteStandIn(stand_ins, "mf",
               "echo \"$1\" >> " + inst_.root() + "/mf-calls\nexec " + ToolsDir() +
                   "/mf \"$@\"\n");
  // This gftopk only leaves a marker file and fails, so any conversion attempt shows.
  WriteStandIn(stand_ins, "gftopk", "touch " + inst_.root() + "/gftopk-called\nexit 1\n");
  // Putting stand_ins first on PATH makes these scripts win over the installation's tools.
  RunResult r = Pk({"--dpi", "600", "--mag", "1"}, "gyrect10",
                   {{"PATH", stand_ins + ":" + inst_.Env()["PATH"]}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir + "/gyrect10.pk");
  EXPECT_TRUE(EndsWith(r.err, "glyfopk: " + dir + "/gyrect10.pk already exists.\n"))
      << r.err;
  EXPECT_EQ(ReadFile(dir + "/gyrect10.pk"), installed);
  // No logged call holds nonstopmode, so Metafont never generated the font.
  EXPECT_FALSE(Contains(ReadFile(inst_.root() + "/mf-calls"), "nonstopmode"));
  EXPECT_FALSE(Exists(inst_.root() + "/gftopk-called"));
  // The existing file is still expected in ls-R although nothing was made.
  ExpectListed(dir + "/gyrect10.pk");
}

TEST_F(GlyfoPkTest, ModeSettling) {
  GLYFO_REQUIRE(RequireTeXTools());
  struct Case {
    std::string mode, bdpi, message, dir;
  };
  // ljfour at 300 does not fit, so the mode is dropped and cx, the guess for 300, is used; default
  // becomes ljfour at 600; an empty mode at 1270 is guessed as linoone; cx at 300 fits.
  const Case cases[] = {
      {"ljfour", "600", "", "ljfour/public/glyfotest/dpi600"},
      {"ljfour", "300",
       "glyfopk: Mismatched mode ljfour and resolution 300; ignoring mode.\n",
       "cx/public/glyfotest/dpi300"},
      {"default", "600", "", "ljfour/public/glyfotest/dpi600"},
      {"", "1270", "", "linoone/public/glyfotest/dpi1270"},
      {"cx", "300", "", "cx/public/glyfotest/dpi300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " at " + c.bdpi);
    RunResult r =
        Pk({"--mfmode", c.mode, "--bdpi", c.bdpi, "--mag", "1", "--dpi", c.bdpi},
           "gyrect10");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst_.dist() + "/fonts/pk/" + c.dir + "/gyrect10.pk");
    // Both directions are checked: a Mismatched line where none is expected fails too.
    EXPECT_EQ(Contains(r.err, "Mismatched"), !c.message.empty()) << r.err;
    if (!c.message.empty()) {
      // When a message is expected it is the first text on standard error.
      EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
  }
}

// A mode query that fails says so with its status; what Metafont printed
// still decides whether the mode fits.
TEST_F(GlyfoPkTest, FailedModeQueryIsReportedWithItsStatus) {
  GLYFO_REQUIRE(RequireTeXTools());
  struct Case {
    std::string printed, messages, dir;
  };
  // The first query prints a BDPI= 600 line and exits 3: the mode is kept. The second prints
  // nothing: the mode counts as mismatched, and the guess for 600 dpi again gives ljfour, so both
  // land in the same directory.
  const Case cases[] = {
      {"BDPI= 600", "glyfopk: mode query for ljfour failed with status 3.\n",
       "ljfour/public/glyfotest/dpi600"},
      {"",
       "glyfopk: mode query for ljfour failed with status 3.\n"
       "glyfopk: Mismatched mode ljfour and resolution 600; ignoring mode.\n",
       "ljfour/public/glyfotest/dpi600"},
  };
  std::string stand_ins = inst_.root() + "/stand-ins";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    // Only calls whose arguments contain mode_setup, the mode query, are answered with c.printed
    // and status 3; every other call goes on to the real mf.
    WriteStandIn(stand_ins, "mf",
                 "case \"$*\" in *mode_setup*) echo '" + c.printed +
                     "'; exit 3;; esac\n" + "exec " + ToolsDir() + "/mf \"$@\"\n");
    RunResult r =
        Pk({"--mfmode", "ljfour", "--bdpi", "600", "--dpi", "600", "--mag", "1"},
           "gyrect10", {{"PATH", stand_ins + ":" + inst_.Env()["PATH"]}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst_.dist() + "/fonts/pk/" + c.dir + "/gyrect10.pk");
    EXPECT_EQ(r.err.rfind(c.messages, 0), 0u) << r.err;
    // The lowercase text running mf must not appear anywhere on standard error.
    EXPECT_FALSE(Contains(r.err, "running mf")) << r.err;
    // Removing the PK tree makes the next case generate again instead of finding the file.
    RemoveAllForTest(inst_.dist() + "/fonts/pk");
  }
}

TEST_F(GlyfoPkTest, ResolutionWithoutAModeEndsTheRun) {
  GLYFO_REQUIRE(RequireTeXTools());
  RunResult r =
      Pk({"--mfmode", "", "--bdpi", "720", "--mag", "1", "--dpi", "720"}, "gyrect10");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "glyfopk: Can't guess mode for 720 dpi devices.\n"
            "glyfopk: Use a config file, or update me.\n");
  // With a mode, Metafont is asked first and the mismatch is reported too.
  r = Pk({"--mfmode", "ljfour", "--bdpi", "720", "--mag", "1", "--dpi", "720"},
         "gyrect10");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "glyfopk: Mismatched mode ljfour and resolution 720; ignoring mode.\n"
            "glyfopk: Can't guess mode for 720 dpi devices.\n"
            "glyfopk: Use a config file, or update me.\n");
  ExpectCleanRun();
}

TEST_F(GlyfoPkTest, InvalidResolutionIsRefused) {
  GLYFO_REQUIRE(RequireTeXTools());
  // Zero, a sign, a suffix, exponent notation, empty text, a leading blank and a 13-digit number
  // are each refused, with the value quoted back.
  for (std::string dpi : {"0", "-600", "600dpi", "6e2", "", " 600", "1234567890123"}) {
    SCOPED_TRACE(dpi);
    RunResult r = Pk({"--dpi", dpi, "--mag", "1"}, "gyrect10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "glyfopk: invalid resolution `" + dpi + "'.\n");
  }
  // Without --dpi the base resolution is used.
  RunResult r = Pk({"--bdpi", "300", "--mfmode", "cx", "--mag", "1"}, "gyrect10");
  EXPECT_EQ(r.status, 0) << r.err;
  // With --bdpi 300 the result lies in a dpi300 directory.
  EXPECT_TRUE(EndsWith(r.out, "/cx/public/glyfotest/dpi300/gyrect10.pk")) << r.out;
}

// A mode or magnification that would change Metafont's program (its first
// line is "\\mode:=MODE; mag:=MAG; nonstopmode; input NAME") is refused
// before anything runs, from the command line, glyfo.cnf or the
// environment alike: stand-ins for every tool leave a canary when run.
TEST_F(GlyfoPkTest, ModeAndMagnificationThatWouldChangeMetafontAreRefused) {
  std::string stand_ins = inst_.root() + "/stand-ins";
  std::string canary = inst_.root() + "/canary";
  // Each of the four tools is replaced by a script that logs its call to canary and fails, so any
  // tool started leaves the canary file.
  for (const char* tool : {"mf", "gftopk", "ps2pk", "gsftopk"}) {
    WriteStandIn(stand_ins, tool, "echo \"$0 $*\" >> " + canary + "\nexit 1\n");
  }
  // Snapshot of every file below the root, compared after all cases.
  std::vector<std::string> before = FilesBelow(inst_.root());
  struct Case {
    std::string setting, value;
  } cases[] = {
      {"MAG", "1; showstopping:=1"},
      {"MAG", "1%"},
      {"MAG", "1\"x"},
      {"MAG", "a=b"},
      {"MAG", "1:2"},
      {"MAG", "1\t"},
      {"MAG", "1\n"},
      // Letters, digits and blanks alone can name commands: this one makes
      // Metafont read another file as its program.
      {"MAG", "1 scantokens char 59 input evil"},
      {"MAG", "magstep(1) end"},
      {"MODE", "ljfour;"},
      {"MODE", "lj four"},
      {"MODE", "ljfour%"},
      {"MODE", "lj4"},
      {"MODE", "lj-four"},
      {"MODE", "x:=1"},
  };
  // Indexed by the bool c.setting == "MODE": false gives 0, magnification, true gives 1, mode.
  const char* kind[] = {"magnification", "mode"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + "=" + c.value);
    std::string message = "glyfopk: invalid " + std::string(kind[c.setting == "MODE"]) +
                          " `" + c.value + "'.\n";
    // env is built anew in each iteration, so values added below never reach the next case.
    std::map<std::string, std::string> env = {
        {"PATH", stand_ins + ":" + inst_.Env()["PATH"]}};
    // On the command line.
    RunResult r =
        c.setting == "MODE"
            ? Pk({"--dpi", "600", "--mag", "1", "--mfmode", c.value}, "gyrect10", env)
            : Pk({"--dpi", "600", "--mag", c.value}, "gyrect10", env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    // From the environment.
    env[c.setting] = c.value;
    // Only --dpi is given, so MODE or MAG can come from env alone.
    r = Pk({"--dpi", "600"}, "gyrect10", env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    // Erased so the glyfo.cnf step sees the value from the file only.
    env.erase(c.setting);
    // From glyfo.cnf, whose values end at a blank.
    if (c.value.find_first_of(" \t\n") == std::string::npos) {
      inst_.WriteGlyfoCnf(c.setting + "=" + c.value + "\n");
      r = Pk({"--dpi", "600", "--mag", "1"}, "gyrect10", env);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, message);
      // Emptying glyfo.cnf keeps the value from reaching later cases and commands.
      inst_.WriteGlyfoCnf("");
    }
    // glyfotfm runs Metafont with the mode too.
    if (c.setting == "MODE") {
      // The same MODE value goes to glyfotfm, which must refuse it with its own name in the
      // message.
      env["MODE"] = c.value;
      r = inst_.Command({"glyfotfm", "gyrect10"}, env);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "glyfotfm: invalid mode `" + c.value + "'.\n");
    }
  }
  // The canary exists only if some tool ran; if it does, its contents name the calls.
  EXPECT_FALSE(Exists(canary)) << ReadFile(canary);
  std::vector<std::string> after = FilesBelow(inst_.root());
  // Every file now below the root must have existed before, except entries starting with canary
  // and glyfo.cnf, which the test writes itself.
  for (const std::string& file : after) {
    if (file.rfind("canary", 0) == 0 || file.find("glyfo.cnf") != std::string::npos)
      continue;
    EXPECT_TRUE(std::find(before.begin(), before.end(), file) != before.end()) << file;
  }
  ExpectCleanRun();
}

// Font names that are not plain file names are refused before anything is
// made or started: stand-ins for every tool leave a canary when run.
TEST_F(GlyfoPkTest, UnsafeFontNamesAreRefused) {
  std::string stand_ins = inst_.root() + "/stand-ins";
  std::string canary = inst_.root() + "/canary";
  for (const char* tool : {"mf", "gftopk", "ps2pk", "gsftopk"}) {
    WriteStandIn(stand_ins, tool, "echo \"$0 $*\" >> " + canary + "\nexit 1\n");
  }
  std::map<std::string, std::string> env = {
      {"PATH", stand_ins + ":" + inst_.Env()["PATH"]}};
  std::vector<std::string> before = FilesBelow(inst_.root());
  // Shell separators and substitutions, quotes, a blank, parent and sub directories, a leading
  // dash or dot, a backslash, and a 256-character name.
  const std::string names[] = {"gyrect10;touch x",
                               "gyrect10|touch x",
                               "$(touch x)",
                               "`touch x`",
                               "gy'rect10",
                               "gy\"rect10",
                               "gy rect10",
                               "../gyrect10",
                               "sub/gyrect10",
                               "..",
                               "-x",
                               ".hidden",
                               "gy\\rect10",
                               std::string(256, 'a')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const char* command : {"glyfopk", "glyfotfm", "glyfomf"}) {
      std::vector<std::string> argv = {command};
      // Only glyfopk gets --dpi 600; the "--" ends the options so that -x reaches the name check
      // instead of being read as an option.
      if (std::string(command) == "glyfopk") argv.insert(argv.end(), {"--dpi", "600"});
      argv.insert(argv.end(), {"--", name});
      // glyfotfm and glyfomf take the last path component, which is a
      // plain name for these: glyfopk takes the argument as it stands.
      if (std::string(command) != "glyfopk" &&
          (name == "../gyrect10" || name == "sub/gyrect10" || name == "gy\\rect10")) {
        continue;
      }
      RunResult r = inst_.Command(argv, env);
      EXPECT_EQ(r.status, 1) << command;
      EXPECT_EQ(r.out, "");
      // The message starts with the command's own name and quotes the name as given.
      EXPECT_EQ(r.err, std::string(command) + ": invalid font name `" + name + "'.\n");
    }
  }
  EXPECT_FALSE(Exists(canary)) << ReadFile(canary);
  // A file x in the home directory, the start directory of the runs, would come from one of the
  // touch commands having run.
  EXPECT_FALSE(Exists(inst_.home() + "/x"));
  std::vector<std::string> after = FilesBelow(inst_.root());
  // Nothing was added anywhere in the installation.
  for (const std::string& file : after) {
    // Entries starting with canary are skipped; anything else new below the root fails.
    if (file.rfind("canary", 0) == 0) continue;
    EXPECT_TRUE(std::find(before.begin(), before.end(), file) != before.end()) << file;
  }
}

}  // namespace
}  // namespace glyfo::test
