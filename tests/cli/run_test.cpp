// The run set-up, configuration precedence and termination, driven in a child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/grep.h"
#include "cli/config.h"
#include "cli/setup.h"
#include "process/result.h"
#include "process/signals.h"
#include "process/terminate.h"
#include "settings/features.h"
#include "settings/variables.h"
#include "support/inprocess.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

// What a forked child left: its exit status, its standard output and error, and the bytes it wrote
// on descriptor 3.
struct ChildResult {
  int status;
  std::string out, err, fd3;
};

// Runs `body` in a forked child with descriptor 3 captured beside standard
// output and error; the child ends through `body` (Terminate), or with
// status 99 when `body` returns.
ChildResult InChild(const std::function<void()>& body) {
  std::string fd3;
  test::RunResult r = test::RunInChild(
      [&] {
        body();
        return 99;
      },
      {.extra_fd = 3, .extra_out = &fd3});
  return {r.status, r.out, r.err, fd3};
}

class RunTest : public ::testing::Test {
 protected:
  // TMPDIR points the work directories into dir_/tmp, where WorkDirs looks; VARTEXFONTS is set so
  // the fallback warning stays out of the other tests' error output.
  void SetUp() override {
    test::InitInProcess();
    test::MakeDir(dir_ / "tmp");
    test::MakeDir(dir_ / "start");
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    setenv("VARTEXFONTS", (dir_ / "vtf").c_str(), 1);
    setenv("GY_GLYFO_CNF", "", 1);
  }
  // Removed again so later tests in this process don't inherit them.
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("VARTEXFONTS");
    unsetenv("GY_GLYFO_CNF");
  }
  std::vector<std::string> WorkDirs() { return test::ListDir(dir_ / "tmp"); }
  test::TempDir dir_;
};

TEST_F(RunTest, ResultGoesToStandardOutputWithoutNewline) {
  // The capture file stores the path with a newline; the hand-off drops it, so standard output
  // ends without one.
  auto r = InChild([&] {
    RunSetUp();
    WriteResult("/texmf/fonts/pk/ljfour/cmr10.600pk");
    Terminate(0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/texmf/fonts/pk/ljfour/cmr10.600pk");
  EXPECT_EQ(r.fd3, "");
  EXPECT_EQ(WorkDirs(), std::vector<std::string>{});
}

TEST_F(RunTest, ResultGoesToTheChosenDescriptor) {
  // SetResultFd(3) moves the result onto the descriptor InChild captures as fd3, leaving standard
  // output empty.
  auto r = InChild([&] {
    RunSetUp();
    SetResultFd(3);
    WriteResult("/a/b.pk");
    Terminate(0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.fd3, "/a/b.pk");
}

TEST_F(RunTest, NoResultOnFailureSignalOrFatalExit) {
  struct {
    const char* what;
    std::function<void()> end;
    int status;
  } cases[] = {
      {"failure", [] { Terminate(1); }, 1},
      {"recorded signal",
       [] {
         // The handler only records SIGTERM; Terminate(0) then finds it pending and exits with 3
         // instead.
         raise(SIGTERM);
         Terminate(0);
       },
       3},
      {"signal at a safe point",
       [] {
         raise(SIGHUP);
         // CheckInterrupt is the safe point that turns the recorded SIGHUP into Terminate(3).
         CheckInterrupt();
       },
       3},
      {"bad pattern", [] { Grep("(", "x", 1); }, 1},
      {"plain exit", [] { std::exit(1); }, 1},
  };
  // Each case runs in its own child, so a signal recorded in one case can't reach the next.
  for (auto& c : cases) {
    auto r = InChild([&] {
      RunSetUp();
      WriteResult("/should/not/appear");
      // The plain std::exit case bypasses Terminate; no result may appear and the work directory
      // must still be gone.
      c.end();
    });
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(WorkDirs(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(RunTest, ResultThatDoesNotFitIsNoSuccess) {
  auto r = InChild([&] {
    RunSetUp();
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG ("File too large") instead of
    // killing the child.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {30, 30};  // room for the message, not for the path
    setrlimit(RLIMIT_FSIZE, &limit);
    // The body ignores WriteResult's answer and asks for status 0, yet the run must end with 1 and
    // hand nothing over.
    WriteResult("/a/path/that/is/longer/than/thirty/bytes/in/all/x.pk");
    Terminate(0);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "astdout: File too large\n");
  EXPECT_EQ(WorkDirs(), std::vector<std::string>{});
}

TEST_F(RunTest, WorkDirectoryIsPrivateAndNamedInVariables) {
  auto r = InChild([&] {
    RunSetUp();
    struct stat st;
    stat(WorkDir().c_str(), &st);
    bool capture = access((WorkDir() + "/astdout").c_str(), F_OK) == 0;
    std::printf("%o %s %s %d", st.st_mode & 07777, WorkDir().c_str(),
                ValueOf("TEMPDIR").c_str(), capture);
    std::fflush(stdout);
    // _Exit skips the clean-up so the work directory survives for inspection; the test removes it
    // at the end.
    std::_Exit(0);
  });
  std::string prefix = "700 " + dir_ / "tmp/gy";
  // The mode must be 700, and the work directory must be named "gy" plus six characters inside
  // dir_/tmp.
  EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  // substr(4) skips "700 "; the path ends at the next space.
  std::string work = r.out.substr(4, r.out.find(' ', 4) - 4);
  EXPECT_EQ(work.size(), (dir_ / "tmp/gy").size() + 6);
  // TEMPDIR names the work directory itself, and the trailing 1 says the capture file exists.
  EXPECT_EQ(r.out, "700 " + work + " " + work + " 1");
  test::RemoveAllForTest(work);
}

TEST_F(RunTest, TemporaryDirectoryChoice) {
  setenv("TMPDIR", "", 1);
  // With TMPDIR empty, TEMP is used; the C++ text holds two backslashes before tmp2, which come
  // out as one '/', and tmp2 doesn't exist yet.
  setenv("TEMP", (dir_.path() + "\\\\tmp2").c_str(), 1);  // created, slashes normalised
  auto r = InChild([&] {
    RunSetUp();
    std::printf("%s", ValueOf("TEMPDIR").c_str());
    std::fflush(stdout);
    Terminate(0);
  });
  unsetenv("TEMP");
  EXPECT_EQ(r.out.substr(0, (dir_ / "tmp2/gy").size()), dir_ / "tmp2/gy");
  // tmp2 remains, empty, once the work directory inside it is removed.
  EXPECT_EQ(test::ListDir(dir_ / "tmp2"), std::vector<std::string>{});
}

// A missing temporary directory is made with its missing parents; each
// takes the permission bits of the directory the first was made in, and
// they stay when the run ends.
TEST_F(RunTest, MissingTemporaryDirectoryIsMadeWithItsParents) {
  test::MakeDir(dir_ / "top");
  chmod((dir_ / "top").c_str(), 0751);
  setenv("TMPDIR", (dir_ / "top/deep/er").c_str(), 1);
  auto r = InChild([&] {
    // Even under a mask of 077 the new directories must end up 0751, the bits of top.
    umask(077);
    RunSetUp();
    Terminate(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ModeOf(dir_ / "top/deep"), 0751u);
  EXPECT_EQ(test::ModeOf(dir_ / "top/deep/er"), 0751u);
  EXPECT_EQ(test::ListDir(dir_ / "top/deep/er"), std::vector<std::string>{});
}

TEST_F(RunTest, RelativeTemporaryDirectoryFailsAtTheCaptureFile) {
  test::MakeDir(dir_ / "start/rel");
  setenv("TMPDIR", "rel", 1);
  auto r = InChild([&] {
    // 98 keeps a failed chdir apart from the statuses under test.
    if (chdir((dir_ / "start").c_str()) != 0) std::_Exit(98);
    RunSetUp();
    Terminate(0);
  });
  // "rel" exists relative to the start directory, yet the run fails with ENOENT at the capture
  // file and leaves rel empty.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "astdout: No such file or directory\n");
  EXPECT_EQ(test::ListDir(dir_ / "start/rel"), std::vector<std::string>{});
}

TEST_F(RunTest, VartexfontsFallsBackToTheStartDirectory) {
  setenv("VARTEXFONTS", "", 1);
  auto r = InChild([&] {
    if (chdir((dir_ / "start").c_str()) != 0) std::_Exit(98);
    RunSetUp();
    std::printf("%s|%s", ValueOf("GY_VARTEXFONTS").c_str(), getenv("GY_VARTEXFONTS"));
    std::fflush(stdout);
    Terminate(0);
  });
  // An empty VARTEXFONTS counts as undefined; the warning names the start directory.
  EXPECT_EQ(r.err, "glyfotest:  VARTEXFONTS is not defined.  Defaulting to `" +
                       dir_ / "start'.\n");
  // GY_VARTEXFONTS holds the unexpanded "$KPSE_DOT", both in the table and in the environment.
  EXPECT_EQ(r.out, "$KPSE_DOT|$KPSE_DOT");
}

TEST_F(RunTest, ConfigurationPrecedence) {
  // Expected below: the file's MODE line overrides the value set before set-up; a table value
  // (BDPI 300) beats the environment (1200) and a default line (400); the environment beats a
  // default line; lines ending in "\r\n" or "\r" still parse; a value stops at the first blank ("a
  // b" gives "a"); an empty value is kept as set; references stay unexpanded; comment and blank
  // lines raise no warning.
  test::WriteFile(dir_ / "glyfo.cnf",
                  "# comment\n% comment\n\n\tMODE=ignored\n"
                  "MODE=cx\n"
                  ": ${BDPI=400}\n"
                  ": ${PREC_ENV=from-default-line}\r\n"
                  ": ${ps_to_pk=ps2pk}\r"
                  "PREC_SPACE=a b\n"
                  "PREC_EMPTY=\n"
                  ": ${PREC_REF=$Y/z}\n");
  setenv("GY_GLYFO_CNF", (dir_ / "glyfo.cnf").c_str(), 1);
  setenv("BDPI", "1200", 1);
  setenv("PREC_ENV", "from-env", 1);
  auto r = InChild([&] {
    SetVal("MODE", "ljfour");  // as --mfmode would
    SetVal("BDPI", "300");     // as --bdpi would
    RunSetUp();
    for (const char* name : {"MODE", "BDPI", "PREC_ENV", "ps_to_pk", "GY_FEATURES",
                             "PREC_SPACE", "PREC_EMPTY", "PREC_REF"}) {
      std::printf("%s=%s\n", name, GetVal(name).value_or("(none)").c_str());
    }
    std::fflush(stdout);
    Terminate(1);
  });
  unsetenv("BDPI");
  unsetenv("PREC_ENV");
  EXPECT_EQ(r.err, "");
  // GY_FEATURES isn't in the file; its value comes from set-up.
  EXPECT_EQ(
      r.out,
      "MODE=cx\nBDPI=300\nPREC_ENV=from-env\nps_to_pk=ps2pk\n"
      "GY_FEATURES=appendonlydir:dosnames\nPREC_SPACE=a\nPREC_EMPTY=\nPREC_REF=$Y/z\n");
}

TEST_F(RunTest, UnparsedConfigurationLinesWarn) {
  // The spaces around '=' keep "MODE = cx" from parsing: it draws both the warning and the
  // unsupported-keyword message.
  test::WriteFile(dir_ / "glyfo.cnf", "MODE = cx\nGY_FEATURES=nodosnames:varfonts\n");
  setenv("GY_GLYFO_CNF", (dir_ / "glyfo.cnf").c_str(), 1);
  auto r = InChild([&] {
    RunSetUp();
    // The file's GY_FEATURES replaces the features: "nodosnames" doesn't match "dosnames", so the
    // output is "01".
    std::printf("%d%d", HasFeature("dosnames"), HasFeature("varfonts"));
    std::fflush(stdout);
    Terminate(1);
  });
  EXPECT_EQ(r.err, "warning: The following line has not been parsed:\nMODE = cx\n.\n" +
                       dir_ / "glyfo.cnf: unsupported keyword: MODE = cx\n");
  EXPECT_EQ(r.out, "01");
}

}  // namespace
}  // namespace glyfo
