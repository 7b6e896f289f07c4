// The edges of a run's life: damaged fonts found under their final names,
// trees without a usable ls-R, what killed runs leave behind, children that
// outlive their run, a reader that goes away, file systems without a
// no-replace step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/requirements.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kPkRel = "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
const std::string kTfmRel = "/fonts/tfm/public/glyfotest/gyrect10.tfm";
const std::vector<std::string> kMakePk = {"glyfopk", "--dpi", "600",
                                          "--mag",   "1",     "gyrect10"};

// Waits up to ten seconds for `path` to exist.
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (Exists(path)) return true;
    usleep(10000);
  }
  return false;
}

// Waits up to five seconds for process `pid` to be gone (or a zombie).
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::string stat;
    if (!Exists("/proc/" + std::to_string(pid))) return true;
    stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z") return true;
    usleep(10000);
  }
  return false;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLYFO_REQUIRE(RequireTeXTools());
    FillEmptyTrees(inst_);
  }

  std::string Pk() const { return inst_.dist() + kPkRel; }
  std::string Tfm() const { return inst_.dist() + kTfmRel; }

  void ExpectWholeAndListed(const std::string& path) {
    RunResult check = path.ends_with(".tfm") ? TfToPl(path) : PkType(path);
    EXPECT_EQ(check.status, 0) << path << ": " << check.out << check.err;
    std::string db;
    EXPECT_TRUE(ListedInDatabase(inst_, path, &db)) << path << "\n" << db;
  }

  void ExpectNothingLeft() {
    EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
    EXPECT_EQ(Temporaries(inst_.root()), std::vector<std::string>());
  }

  // A stand-in for mf in front of the real one: `script` runs first for the
  // generation run (not for the mode query).
  std::map<std::string, std::string> WithMfStandIn(const std::string& script) {
    std::string stand_ins = inst_.root() + "/stand-ins";
    WriteStandIn(stand_ins, "mf",
                 "case \"$*\" in *nonstopmode*) " + script + " ;; esac\nexec " +
                     ToolsDir() + "/mf \"$@\"\n");
    return {{"PATH", stand_ins + ":" + inst_.Env()["PATH"]}};
  }

  Installation inst_;
};

// A PK or TFM cut short, emptied or overwritten is no font: the run says so,
// makes it again and puts the new one in its place.
TEST_F(CrashTest, DamagedFontsAreMadeAnew) {
  struct Target {
    const char* what;
    std::vector<std::string> argv;
    std::string damaged;  // the file damaged
    std::string result;   // the path the run prints
    bool by_product;      // the TFM goes first, so that the PK is made again
  };
  const Target targets[] = {
      {"glyfopk's PK", kMakePk, Pk(), Pk(), false},
      {"glyfotfm's TFM", {"glyfotfm", "gyrect10"}, Tfm(), Tfm(), false},
      {"glyfotfm's PK", {"glyfotfm", "gyrect10"}, Pk(), Tfm(), true},
  };
  struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> apply;
  };
  const Damage damages[] = {
      {"cut in half", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"empty", [](const std::string&) { return std::string(); }},
      {"garbage", [](const std::string&) { return std::string("not a font\n"); }},
  };
  for (const Target& target : targets) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(target.what) + ", " + damage.what);
      RunResult fresh = inst_.Command(target.argv);
      ASSERT_EQ(fresh.status, 0) << fresh.err;
      ASSERT_TRUE(Exists(target.damaged));
      WriteFile(target.damaged, damage.apply(ReadFile(target.damaged)));
      if (target.by_product) unlink(Tfm().c_str());
      RunResult r = inst_.Command(target.argv);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, target.result);
      EXPECT_TRUE(Contains(r.err, target.argv[0] + ": " + target.damaged +
                                      " is damaged; making it anew.\n"))
          << r.err;
      EXPECT_FALSE(Contains(r.err, "already exists")) << r.err;
      ExpectWholeAndListed(target.damaged);
      ExpectNothingLeft();
    }
  }
}

// Two runs that find the same damaged PK each make and install a whole one.
TEST_F(CrashTest, TwoRunsFindingOneDamagedFontEachInstallAWholeOne) {
  ASSERT_EQ(inst_.Command(kMakePk).status, 0);
  WriteFile(Pk(), "");
  // Both runs have judged the PK before either runs Metafont.
  std::string ready = inst_.root() + "/ready";
  auto env = WithMfStandIn("touch " + ready + ".$$; while [ $(ls " + ready +
                           ".* | wc -l) -lt 2 ]; do sleep 0.01; done");
  Launched first(inst_, kMakePk, {.env = env}), second(inst_, kMakePk, {.env = env});
  for (Launched* run : {&first, &second}) {
    RunResult r = run->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Pk());
    EXPECT_TRUE(Contains(r.err, "is damaged; making it anew.\n")) << r.err;
  }
  ExpectWholeAndListed(Pk());
  ExpectNothingLeft();
}

// An ls-R of zero bytes, as an older crash or another tool may leave it, is
// no database: the tree gets a whole one instead of a refusal.
TEST_F(CrashTest, AnEmptyDatabaseCountsAsNone) {
  WriteFile(inst_.dist() + "/ls-R", "");
  RunResult r = inst_.Command(kMakePk);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string db = ReadFile(inst_.dist() + "/ls-R");
  EXPECT_TRUE(db.starts_with(kLsRMagic + "\n/dev/null\n")) << db;
  EXPECT_TRUE(Contains(db, "\n./fonts/source/public/glyfotest:\n")) << db;
  ExpectWholeAndListed(Pk());

  WriteFile(inst_.local() + "/ls-R", "");
  r = inst_.Command({"glyfolsr", inst_.local()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(inst_.local() + "/ls-R"),
            kLsRMagic + "\n/dev/null\n\n./:\n" + Names(inst_.local()));
  ExpectNothingLeft();
}

// Killed just before its first database takes its name, an update leaves the
// tree without ls-R (never an empty or partial one); the next update gives
// it a whole one.
TEST_F(CrashTest, AKilledFirstDatabaseLeavesNone) {
  GLYFO_REQUIRE(RequireStrace());
  std::string tree = inst_.local(), db = tree + "/ls-R";
  WriteFile(tree + "/new.tfm", "");
  const std::vector<std::string> update = {"glyfoupd", tree, "new.tfm"};
  for (const char* call : {"fsync", "linkat"}) {
    SCOPED_TRACE(call);
    unlink(db.c_str());
    // The sync of the unnamed database, or its link to ls-R.
    std::string needle = std::string(call) == "fsync" ? tree + "/#" : "\"ls-R\"";
    int index = CallIndex(inst_, update, call, needle);
    ASSERT_GT(index, 0);
    unlink(db.c_str());
    RunResult killed = inst_.Command(
        {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call,
         "-e",
         std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(index),
         inst_.bin() + "/glyfoupd", tree, "new.tfm"});
    EXPECT_NE(killed.status, 0);
    EXPECT_FALSE(Exists(db));
    EXPECT_EQ(Temporaries(tree), std::vector<std::string>());
    RunResult again = inst_.Command(update);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadFile(db).starts_with(kLsRMagic + "\n/dev/null\n\n./:\n"));
    EXPECT_TRUE(ListedInDatabase(inst_, tree + "/README"));
    EXPECT_TRUE(ListedInDatabase(inst_, tree + "/new.tfm"));
  }
}

// Temporaries of ours that killed runs left are removed by the next run that
// holds the tree's lock (an update: the tree's top and the entry's
// directory; a rebuild: everywhere) and are never listed. A live run's, and
// names that are not ours, stay.
TEST_F(CrashTest, LeftoversOfKilledRunsGoUnderTheLockAndAreNeverListed) {
  std::string tree = inst_.local();
  MakeDir(tree + "/fonts/deep");
  WriteFile(tree + "/fonts/x.tfm", "");
  const std::string top = tree + "/.glyfo-abandoned0",
                    entry = tree + "/fonts/.glyfo-abandoned1",
                    deep = tree + "/fonts/deep/.glyfo-abandoned2",
                    live = tree + "/.glyfo-stillinuse", other = tree + "/.glyfo-other",
                    link = tree + "/fonts/.glyfo-alinkthere";
  for (const std::string& file : {top, entry, deep, live, other}) WriteFile(file, "x");
  ASSERT_EQ(symlink((tree + "/README").c_str(), link.c_str()), 0);
  // A live run holds a lock on its temporary for as long as it lives.
  int held = open(live.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  RunResult r = inst_.Command({"glyfoupd", tree + "/fonts", "x.tfm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists(top));
  EXPECT_FALSE(Exists(entry));
  EXPECT_TRUE(Exists(deep));  // not where the update looks
  r = inst_.Command({"glyfolsr", tree});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists(deep));
  for (const std::string& kept : {live, other, link}) EXPECT_TRUE(Exists(kept)) << kept;
  std::string db = ReadFile(tree + "/ls-R");
  EXPECT_FALSE(Contains(db, "\n.glyfo-stillinuse\n")) << db;
  EXPECT_FALSE(Contains(db, "\n.glyfo-alinkthere\n")) << db;
  EXPECT_TRUE(Contains(db, "\n.glyfo-other\n")) << db;
  close(held);
  EXPECT_EQ(inst_.Command({"glyfolsr", tree}).status, 0);
  EXPECT_FALSE(Exists(live));
}

// Work directories of runs that died are removed by later runs of the same
// user: those whose capture file no live run holds, and those without one
// that have not changed for a while (a run that died in its set-up or while
// its work directory was being removed). A live run's stays, a young one
// without a capture file stays, and so does another user's.
TEST_F(CrashTest, DeadRunsWorkDirectoriesGoWithLaterRuns) {
  GLYFO_REQUIRE(RequireRoot());  // another user's directory
  std::string tmp = inst_.tmp();
  for (const char* dir : {"gyDEAD01", "gyLIVE01", "gyOLD001", "gyNEW001", "gyTHEM01"})
    MakeDir(tmp + "/" + dir);
  WriteFile(tmp + "/gyDEAD01/astdout", "");
  WriteFile(tmp + "/gyDEAD01/gyrect10.600gf", "left by mf");
  WriteFile(tmp + "/gyLIVE01/astdout", "");
  WriteFile(tmp + "/gyTHEM01/astdout", "");
  WriteFile(tmp + "/gyOLD001/gyrect10.log", "half removed");
  ASSERT_EQ(chown((tmp + "/gyTHEM01").c_str(), kNobody, kNobody), 0);
  int held = open((tmp + "/gyLIVE01/astdout").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  struct timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tmp + "/gyOLD001").c_str(), old, 0), 0);

  RunResult r = inst_.Command({"glyfotex", "a", "b", "c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListDir(tmp), (std::vector<std::string>{"gyLIVE01", "gyNEW001", "gyTHEM01"}));
  close(held);
}

// A run killed outright takes its child with it; the work directory it left
// goes with the next run.
TEST_F(CrashTest, ChildrenDieWithTheirRun) {
  std::string pid_file = inst_.root() + "/mf-pid";
  auto env = WithMfStandIn("echo $$ > " + pid_file + "; exec sleep 300");
  Launched run(inst_, kMakePk, {.env = env});
  ASSERT_TRUE(AppearsSoon(pid_file));
  usleep(100000);  // the stand-in has become sleep
  pid_t child = std::stoi(ReadFile(pid_file));
  kill(run.pid(), SIGKILL);
  EXPECT_EQ(run.Wait().status, 128 + SIGKILL);
  EXPECT_TRUE(GoneSoon(child)) << "mf " << child << " outlived its run";
  if (!GoneSoon(child)) kill(child, SIGKILL);
  EXPECT_EQ(inst_.LeftoverWorkDirs().size(), 1u);
  EXPECT_EQ(inst_.Command({"glyfonam", "gyrect10"}).status, 0);
  ExpectNothingLeft();
}

// A reader that goes away before the result is written makes the run fail
// like any failed write of its result: status 1 with a message, no work
// directory left, a font already installed stays installed and listed.
TEST_F(CrashTest, AReaderThatGoesAwayEndsTheRunWithStatusOne) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"a PK made", kMakePk},
      {"a PK that exists", kMakePk},
      {"the name command", {"glyfonam", "gyrect10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = Launch(inst_, c.argv, {.reader_gone = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, c.argv[0] + ": standard output: Broken pipe\n")) << r.err;
    ExpectNothingLeft();
  }
  ExpectWholeAndListed(Pk());
}

// Children start with SIGPIPE at its default, whatever we do with it.
TEST_F(CrashTest, ChildrenStartWithTheDefaultSigpipe) {
  std::string stand_ins = inst_.root() + "/stand-ins", seen = inst_.root() + "/ignored";
  WriteStandIn(stand_ins, "gsftopk",
               "grep SigIgn /proc/self/status > " + seen + "\nexit 1\n");
  inst_.Command({"glyfopk", "--dpi", "600", "gyps10"},
                {{"PATH", stand_ins + ":" + inst_.Env()["PATH"]}});
  std::string line = ReadFile(seen);
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << line;
}

// A file system with neither a no-replace rename nor hard links (strace
// refuses both here): fonts are installed by a rename under the tree's lock
// once the name is found free, within one file system and across two; a
// destination in no tree has no lock, and the run says so.
TEST_F(CrashTest, WithoutANoReplaceStepFontsGoInUnderTheTreeLock) {
  GLYFO_REQUIRE(RequireStrace());
  auto refused = [&](const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env) {
    std::vector<std::string> traced = {"/usr/bin/strace",
                                       "-qq",
                                       "-o",
                                       "/dev/null",
                                       "-e",
                                       "trace=renameat2,linkat",
                                       "-e",
                                       "inject=renameat2:error=EINVAL",
                                       "-e",
                                       "inject=linkat:error=EPERM",
                                       inst_.bin() + "/" + argv[0]};
    traced.insert(traced.end(), argv.begin() + 1, argv.end());
    return inst_.Command(traced, env);
  };
  ShmDir other_fs;
  chmod(other_fs.path().c_str(), 01777);
  for (const std::string& tmpdir : {inst_.tmp(), other_fs.path()}) {
    SCOPED_TRACE(tmpdir);
    unlink(Pk().c_str());
    RunResult r = refused(kMakePk, {{"TMPDIR", tmpdir}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Pk());
    ExpectWholeAndListed(Pk());
    ExpectNothingLeft();
  }
  std::string outside = inst_.root() + "/outside";
  MakeDir(outside);
  std::vector<std::string> argv = kMakePk;
  argv.insert(argv.begin() + 1, {"--destdir", outside});
  RunResult r = refused(argv, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, ": this file system offers no safe install.\n")) << r.err;
  EXPECT_EQ(FilesBelow(outside), std::vector<std::string>());
}

}  // namespace
}  // namespace glyfo::test
