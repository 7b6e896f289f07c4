// What glyfopk and glyfotfm print and leave, pinned; which of their children
// load the ls-R databases; and the mode query that runs in the background
// while glyfopk searches the font map.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Standard error without Metafont's own transcript of the generation run
// (its wording belongs to Metafont), which must be there once.
std::string WithoutTranscript(const std::string& err, const std::string& font) {
  size_t begin = err.find("This is METAFONT");
  std::string last = "Transcript written on " + font + ".log.\n";
  size_t end = err.find(last, begin == std::string::npos ? 0 : begin);
  if (begin == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no Metafont transcript in:\n" << err;
    return err;
  }
  return err.substr(0, begin) + "[mf]\n" + err.substr(end + last.size());
}

// Processes whose environment holds GLYFO_TEST_MARK=`mark`: children of a
// run given that variable that are still there after it.
std::vector<std::string> MarkedProcesses(const std::string& mark) {
  std::vector<std::string> found;
  std::string entry = "GLYFO_TEST_MARK=" + mark + std::string(1, '\0');
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    std::string pid = dir.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(dir.path() / "environ", std::ios::binary);
    std::string environment((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    if (Contains(environment, entry)) found.push_back(pid);
  }
  return found;
}

pid_t ReadPid(const std::string& path) {
  std::ifstream in(path);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

class GlyfoChildrenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillEmptyTrees(inst_);
    stand_ins_ = inst_.root() + "/stand-ins";
  }

  std::string PkDir(const std::string& mode, const std::string& dpi) const {
    return inst_.dist() + "/fonts/pk/" + mode + "/public/glyfotest/dpi" + dpi;
  }
  // Our stand-ins first on PATH, and a mark that every child inherits.
  std::map<std::string, std::string> WithStandIns() {
    return {{"PATH", stand_ins_ + ":" + inst_.Env()["PATH"]},
            {"GLYFO_TEST_MARK", inst_.root()}};
  }
  // An mf whose mode query (the run without "nonstopmode") writes its pid,
  // marks that it started and sleeps; generation runs go to the real mf.
  void SlowModeQuery() {
    WriteStandIn(stand_ins_, "mf",
                 "case \"$*\" in\n"
                 "  *nonstopmode*) exec " +
                     ToolsDir() +
                     "/mf \"$@\";;\n"
                     "  *) echo $$ > " +
                     inst_.root() + "/query-pid; exec sleep 30;;\n" + "esac\n");
  }
  pid_t WaitForQuery() {
    std::string pid_file = inst_.root() + "/query-pid";
    for (int i = 0; i < 1000 && ReadPid(pid_file) <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadPid(pid_file);
  }

  Installation inst_;
  std::string stand_ins_;
};

// Standard output, our messages and the --debug 512 trace, byte for byte.
TEST_F(GlyfoChildrenTest, ResultLineMessagesAndTraceArePinned) {
  GLYFO_REQUIRE(RequireTeXTools());
  const std::string root = inst_.dist();
  const std::string cx = PkDir("cx", "300");
  const std::string lj = PkDir("ljfour", "600");
  const std::string tfm_dir = root + "/fonts/tfm/public/glyfotest";
  struct Case {
    std::vector<std::string> argv;
    std::string out, err;
  };
  const Case cases[] = {
      {{"glyfopk", "--debug", "512", "--mfmode", "ljfour", "--bdpi", "300", "--dpi",
        "300", "--mag", "1", "gyrect10"},
       cx + "/gyrect10.pk",
       "GlyfoPK:\n\tName: gyrect10\n\tDpi: 300\n\tBdpi: 300\n\tMag: 1\n\tMode: "
       "ljfour\n\tDest: \n"
       "glyfopk: Mismatched mode ljfour and resolution 300; ignoring mode.\n"
       "Creating directory: " +
           cx +
           "\n"
           "glyfopk: Running mf \"\\mode:=cx; mag:=1; nonstopmode; input gyrect10\"\n"
           "[mf]\n"
           "Glyfoupd adds gyrect10.pk in " +
           cx + "\nglyfopk: " + cx + "/gyrect10.pk: successfully generated.\n"},
      {{"glyfotfm", "--debug", "512", "gyrect10"},
       tfm_dir + "/gyrect10.tfm",
       "Creating directory: " + tfm_dir +
           "/\n"
           "glyfotfm: Running mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
           "gyrect10\"\n"
           "[mf]\n"
           "Glyfoupd adds gyrect10.tfm in " +
           root + "/fonts//tfm/public/glyfotest//\nglyfotfm: " + tfm_dir +
           "/gyrect10.tfm: successfully generated.\n"
           "Running: gftopk ./gyrect10.600gf gyrect10.pk\n"
           "Creating directory: " +
           lj + "\nGlyfoupd adds gyrect10.pk in " + lj + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    RunResult r = inst_.Command(c.argv);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(WithoutTranscript(r.err, "gyrect10"), c.err);
    EXPECT_EQ(PkType(c.argv[0] == "glyfopk" ? r.out : lj + "/gyrect10.pk").status, 0);
  }
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

// Only glyfo itself and Metafont's generation run load the databases:
// gftopk reads files named by path, and the mode query gets its base by
// path, found as mf would find it, also on a database-only path and on one
// that names mf's engine. kpathsea's trace shows each ls-R it opens.
TEST_F(GlyfoChildrenTest, OnlyGlyfoAndTheGenerationRunLoadDatabases) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::string web2c = inst_.dist() + "/web2c";
  struct Case {
    std::string label;
    std::map<std::string, std::string> env;
    bool base_in_engine_dir;
  };
  const Case cases[] = {
      {"as installed", {}, false},
      {"database only", {{"MFBASES", "!!$TEXMF/web2c"}}, false},
      {"engine directory", {{"MFBASES", ".:$TEXMF/web2c/$engine"}}, true},
      {"for mf alone",
       {{"MFBASES", "/nonexistent"}, {"MFBASES_mf", "!!$TEXMF/web2c"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveAllForTest(inst_.dist() + "/fonts/pk");
    RemoveAllForTest(inst_.dist() + "/fonts/tfm");
    MakeDir(web2c + "/metafont");
    std::string base = web2c + "/mf.base", moved = web2c + "/metafont/mf.base";
    if (c.base_in_engine_dir != Exists(moved)) {
      ASSERT_EQ(c.base_in_engine_dir ? rename(base.c_str(), moved.c_str())
                                     : rename(moved.c_str(), base.c_str()),
                0);
    }
    inst_.RefreshDatabases();
    std::map<std::string, std::string> env = c.env;
    env["KPATHSEA_DEBUG"] = "4";  // every file kpathsea opens
    std::string ls_r = "fopen(" + inst_.dist() + "/ls-R, r)";

    RunResult pk = inst_.Command({"glyfopk", "--mfmode", "ljfour", "--bdpi", "600",
                                  "--dpi", "600", "--mag", "1", "gyrect10"},
                                 env);
    ASSERT_EQ(pk.status, 0) << pk.err;
    EXPECT_EQ(pk.out, PkDir("ljfour", "600") + "/gyrect10.pk");
    EXPECT_FALSE(Contains(pk.err, "Mismatched")) << pk.err;
    EXPECT_EQ(Count(pk.err, ls_r), 2u) << pk.err;

    RemoveAllForTest(inst_.dist() + "/fonts/pk");
    RunResult tfm = inst_.Command({"glyfotfm", "gyrect10"}, env);
    ASSERT_EQ(tfm.status, 0) << tfm.err;
    EXPECT_EQ(PkType(PkDir("ljfour", "600") + "/gyrect10.pk").status, 0);
    EXPECT_EQ(Count(tfm.err, ls_r), 2u) << tfm.err;
  }
}

// The query's standard error appears where the query used to run: after
// the map search's message, before the mode messages.
TEST_F(GlyfoChildrenTest, QueryErrorsKeepTheirPlace) {
  GLYFO_REQUIRE(RequireTeXTools());
  WriteStandIn(stand_ins_, "mf",
               "case \"$*\" in\n"
               "  *nonstopmode*) exec " +
                   ToolsDir() +
                   "/mf \"$@\";;\n"
                   "  *) echo 'query: a warning' >&2; echo 'BDPI= 300';;\n"
                   "esac\n");
  RemoveAllForTest(inst_.dist() + "/dvips");
  inst_.RefreshDatabases();
  RunResult r = inst_.Command({"glyfopk", "--mfmode", "ljfour", "--bdpi", "600", "--dpi",
                               "600", "--mag", "1", "gyrect10"},
                              WithStandIns());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.err.rfind("glyfopk: no `psfonts.map' file.\n"
                  "query: a warning\n"
                  "glyfopk: Mismatched mode ljfour and resolution 600; ignoring mode.\n"
                  "glyfopk: Running mf",
                  0),
      0u)
      << r.err;
}

// A font of the PostScript map needs no mode: the query started ahead is
// stopped and waited for, and the run does not wait for it to end.
TEST_F(GlyfoChildrenTest, MapFontStopsTheQuery) {
  SlowModeQuery();
  WriteStandIn(stand_ins_, "gsftopk", "echo 'a font' > \"$1.$2pk\"\n");
  auto start = std::chrono::steady_clock::now();
  RunResult r = inst_.Command({"glyfopk", "--dpi", "600", "gyps10"}, WithStandIns());
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, inst_.vartexfonts() + "/dpi600/gyps10.pk");
  EXPECT_EQ(r.err, "glyfopk: Running gsftopk gyps10 600\nglyfopk: " + r.out +
                       ": successfully generated.\n");
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(MarkedProcesses(inst_.root()), std::vector<std::string>());
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

// Children start with the caller's file-creation mask, not with the run's
// own (0): what Metafont leaves, and the failed run's log that lands in the
// start directory, by a rename or (work directory on another file system)
// by a copy, carry the caller's mask.
TEST_F(GlyfoChildrenTest, ChildrenStartWithTheCallersUmask) {
  GLYFO_REQUIRE(RequireTeXTools());
  const std::string record = inst_.root() + "/umasks";
  // Every mf run (the mode query and the generation run) notes its mask.
  WriteStandIn(stand_ins_, "mf",
               "umask >> " + record + "\nexec " + ToolsDir() + "/mf \"$@\"\n");
  ShmDir other_device;
  chmod(other_device.path().c_str(), 01777);
  struct Case {
    std::string label, tmpdir;
  } cases[] = {{"work directory beside the start directory", inst_.tmp()},
               {"work directory on another file system", other_device.path()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* mask : {"027", "077"}) {
      SCOPED_TRACE(mask);
      RemoveAllForTest(record);
      std::map<std::string, std::string> env = WithStandIns();
      env["TMPDIR"] = c.tmpdir;
      RunResult r = inst_.Command(
          {"/bin/sh", "-c",
           std::string("umask ") + mask + "; exec glyfopk --dpi 600 --mag 1 gybroken10"},
          env);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Contains(r.err,
                           "glyfopk: `mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
                           "gybroken10\"' failed.\n"))
          << r.err;
      EXPECT_EQ(ReadFile(record), std::string("0") + mask + "\n0" + mask + "\n");
      std::string log = inst_.home() + "/gybroken10.log";
      mode_t expected = 0666 & ~static_cast<mode_t>(std::stoi(mask, nullptr, 8));
      EXPECT_EQ(ModeOf(log), expected);
      unlink(log.c_str());
    }
  }
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

// An interrupt while the query runs in the background ends the run with
// status 3: the query is stopped and waited for, nothing is left behind.
// A large map keeps glyfopk busy with its own search while the query runs,
// or it is already waiting for the query; both must end the same way.
class GlyfoEarlyChildInterruptTest : public GlyfoChildrenTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(GlyfoEarlyChildInterruptTest, InterruptStopsTheQuery) {
  for (bool big_map : {false, true}) {
    SCOPED_TRACE(big_map ? "during the map search" : "while collecting");
    if (big_map) {
      std::string map = inst_.dist() + "/dvips/glyfotest/psfonts.map";
      std::string lines;
      for (int i = 0; i < 200000; ++i) lines += "gyfill" + std::to_string(i) + " X\n";
      WriteFile(map, ReadFile(map) + lines);
    }
    RemoveAllForTest(inst_.root() + "/query-pid");
    SlowModeQuery();
    std::vector<std::string> before = FilesBelow(inst_.dist());
    Launched run(inst_, {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"},
                 {.env = WithStandIns()});
    pid_t query = WaitForQuery();
    ASSERT_GT(query, 0);
    kill(run.pid(), GetParam());
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(MarkedProcesses(inst_.root()), std::vector<std::string>());
    EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
    EXPECT_EQ(FilesBelow(inst_.dist()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GlyfoEarlyChildInterruptTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace glyfo::test
