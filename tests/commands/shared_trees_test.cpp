// Shared font caches and trees with another local user as the attacker: links
// planted below a root, entries swapped while a run is held at a system call,
// locks held by readers and writers, and glyformd's refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/mfbase.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

constexpr gid_t kFontsGroup = 4242;  // the group of a group-writable cache

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every entry below `dir` with its type, permission bits and (for files)
// contents, so that any change made there shows as a difference.
std::string Snapshot(const std::string& dir) {
  std::string text;
  for (const std::string& rel : FilesBelow(dir)) {
    std::string path = dir + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    text += rel + " " + std::to_string(st.st_mode) + " ";
    text += S_ISREG(st.st_mode) ? ReadFile(path) : "";
    text += "\n";
  }
  struct stat top;
  if (lstat(dir.c_str(), &top) == 0) text += ". " + std::to_string(top.st_mode) + "\n";
  return text;
}

enum class Cache { kSticky, kGroup };

// The PK file glyfopk makes for gyrect10 at 600 dpi in the cache.
const char kPkRel[] = "pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";

class SharedTreeTest : public ::testing::TestWithParam<Cache> {
 protected:
  // Root makes the cache, and the attacker is another user.
  void SetUp() override {
    GLYFO_REQUIRE(RequireRoot());
    FillEmptyTrees(inst_);
    chmod(inst_.tmp().c_str(), 01777);
    outside_ = inst_.root() + "/outside";
    MakeDir(outside_);
    WriteFile(outside_ + "/secret", "root's own\n", 0600);
    WriteFile(outside_ + "/ls-R", kLsRMagic + "\n", 0600);
    MakeCache(GetParam());
    before_ = Snapshot(outside_);
  }

  // The cache: world-writable with the sticky bit, or writable by a group
  // that the attacker belongs to (setgid, so new entries keep the group).
  void MakeCache(Cache kind) {
    cache_ = inst_.vartexfonts();
    if (kind == Cache::kSticky) {
      chmod(cache_.c_str(), 01777);
    } else {
      EXPECT_EQ(chown(cache_.c_str(), 0, kFontsGroup), 0);
      chmod(cache_.c_str(), 02775);
      EXPECT_EQ(chown((cache_ + "/ls-R").c_str(), 0, kFontsGroup), 0);
      chmod((cache_ + "/ls-R").c_str(), 0664);
    }
  }

  // Runs a shell script as the attacker: an unprivileged user who may write
  // the cache and nothing else.
  RunResult AsAttacker(const std::string& script) {
    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--reuid=" + std::to_string(kNobody),
                                     "--regid=" + std::to_string(kNobody)};
    argv.push_back(GetParam() == Cache::kGroup ? "--groups=" + std::to_string(kFontsGroup)
                                               : "--clear-groups");
    argv.insert(argv.end(), {"/bin/sh", "-c", "cd " + cache_ + " && " + script});
    RunResult r = glyfo::test::Run(argv);
    EXPECT_EQ(r.status, 0) << script << ": " << r.err;
    return r;
  }

  std::map<std::string, std::string> Env() const { return {{"USE_VARTEXFONTS", "1"}}; }

  void ExpectOutsideUntouched() { EXPECT_EQ(Snapshot(outside_), before_); }

  Installation inst_;
  std::string cache_, outside_, before_;
};

// A command of root's held at the Nth call of a system call: strace stops it
// right after that call returns, it stays stopped while the test changes the
// tree, and goes on with Resume().
class Held {
 public:
  Held(const Installation& inst, const std::vector<std::string>& argv,
       const std::string& syscall, int when,
       const std::map<std::string, std::string>& env = {})
      : log_(scratch_ / "strace.log") {
    std::vector<std::string> traced = {
        "/usr/bin/strace",
        "-qq",
        "-o",
        log_,
        "-e",
        "trace=" + syscall,
        "-e",
        "inject=" + syscall + ":signal=SIGSTOP:when=" + std::to_string(when),
        inst.bin() + "/" + argv[0]};
    traced.insert(traced.end(), argv.begin() + 1, argv.end());
    run_ = std::make_unique<Launched>(inst, traced, LaunchOptions{.env = env});
  }

  // A test that failed half-way still lets the command end.
  ~Held() {
    if (tracee_ > 0) Resume();
  }

  // Waits until the command is in the stop strace gave it (strace logs it);
  // false when it ended first.
  bool WaitStopped() {
    std::string children = "/proc/" + std::to_string(run_->pid()) + "/task/" +
                           std::to_string(run_->pid()) + "/children";
    for (int i = 0; i < 3000; ++i) {
      std::ifstream log(log_);
      std::string text((std::istreambuf_iterator<char>(log)),
                       std::istreambuf_iterator<char>());
      if (Contains(text, "--- stopped by SIGSTOP ---")) {
        std::ifstream list(children);
        return static_cast<bool>(list >> tracee_);
      }
      if (Contains(text, "+++ exited")) return false;
      usleep(10000);
    }
    return false;
  }

  RunResult Resume() {
    kill(tracee_, SIGCONT);
    tracee_ = -1;
    return run_->Wait();
  }

 private:
  TempDir scratch_;
  std::string log_;
  std::unique_ptr<Launched> run_;
  pid_t tracee_ = -1;
};

INSTANTIATE_TEST_SUITE_P(Caches, SharedTreeTest,
                         ::testing::Values(Cache::kSticky, Cache::kGroup),
                         [](const auto& info) {
                           return info.param == Cache::kSticky ? "Sticky1777"
                                                               : "GroupWritable";
                         });

// Links planted before root's run, where the run derives a directory below
// the cache or finds its database.
TEST_P(SharedTreeTest, PlantedLinksAreRefusedAndNothingOutsideChanges) {
  struct Case {
    const char* what;
    std::string plant;              // the attacker's script, run in the cache
    std::vector<std::string> argv;  // root's command
    std::string message;            // part of the refusal message
  };
  const std::string out = outside_;
  const std::vector<Case> cases = {
      {"directory link deep below the root",
       "mkdir -p pk/ljfour && ln -s " + out + " pk/ljfour/public",
       {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"},
       cache_ + "/pk/ljfour/public: Too many levels of symbolic links\n"},
      {"directory link at the top of the cache",
       "ln -s " + out + " tfm",
       {"glyfotfm", "gyrect10"},
       cache_ + "/tfm: Too many levels of symbolic links\n"},
      {"ls-R replaced by a link, then an update",
       "rm -f ls-R; ln -s " + out + "/ls-R ls-R",
       {"glyfoupd", cache_, "README"},
       cache_ + "/ls-R: is a symbolic link; not touched\n"},
      {"ls-R replaced by a link, then a rebuild",
       "rm -f ls-R; ln -s " + out + "/ls-R ls-R",
       {"glyfolsr", cache_},
       cache_ + "/ls-R: is a symbolic link; not touched\n"},
      {"ls-R replaced by a FIFO, then a rebuild",
       "rm -f ls-R; mkfifo ls-R",
       {"glyfolsr", cache_},
       cache_ + "/ls-R: is not a regular file; not touched\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In a sticky cache only root's own ls-R can't be replaced; a fresh
    // cache without one is where the attacker plants it.
    if (GetParam() == Cache::kSticky) unlink((cache_ + "/ls-R").c_str());
    WriteFile(cache_ + "/README", "cache\n");
    AsAttacker(c.plant);
    RunResult r = inst_.Command(c.argv, Env());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    ExpectOutsideUntouched();
    // Back to a clean cache with a valid database for the next case.
    RemoveAllForTest(cache_);
    MakeDir(cache_);
    WriteFile(cache_ + "/ls-R", kLsRMagic + "\n", 0644);
    MakeCache(GetParam());
  }
}

// Entries swapped for links while root's run is held right after it made
// them: the run refuses and changes nothing outside.
TEST_P(SharedTreeTest, SwapsWhileHeldAtASystemCallChangeNothingOutside) {
  GLYFO_REQUIRE(RequireStrace());
  // In the sticky cache the attacker owns the directory root creates into;
  // in the group cache root's new directory is writable by the group.
  std::string held_dir = GetParam() == Cache::kSticky ? "pk/ljfour" : "pk";
  if (GetParam() == Cache::kSticky) AsAttacker("mkdir pk");
  Held run(inst_, {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, "mkdirat", 1,
           Env());
  ASSERT_TRUE(run.WaitStopped());
  ASSERT_TRUE(Exists(cache_ + "/" + held_dir));
  AsAttacker("mv " + held_dir + " " + held_dir + ".old && ln -s " + outside_ + " " +
             held_dir);
  RunResult r = run.Resume();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, cache_ + "/" + held_dir + ": Too many levels")) << r.err;
  ExpectOutsideUntouched();
}

// The rebuild's new database gets a name only for its rename; swapped for a
// link to a file of root's in that moment, the link is not left as the
// tree's ls-R. Only a non-sticky cache lets anybody rename root's file.
TEST_P(SharedTreeTest, SwappedRebuildTemporaryIsNotInstalled) {
  GLYFO_REQUIRE(RequireStrace());
  int index = CallIndex(inst_, {"glyfolsr", cache_}, "linkat", "\".glyfo-", Env());
  ASSERT_GT(index, 0);
  Held run(inst_, {"glyfolsr", cache_}, "linkat", index, Env());
  ASSERT_TRUE(run.WaitStopped());
  const std::string swap =
      "for f in .glyfo-*; do mv $f moved && ln -s " + outside_ + "/secret $f; done";
  struct stat st;
  if (GetParam() == Cache::kSticky) {
    // The sticky bit keeps root's temporary from being renamed; the rebuild
    // then goes through.
    EXPECT_NE(glyfo::test::Run({"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                "--regid=" + std::to_string(kNobody), "--clear-groups",
                                "/bin/sh", "-c", "cd " + cache_ + " && " + swap})
                  .status,
              0);
    RunResult r = run.Resume();
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lstat((cache_ + "/ls-R").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  } else {
    AsAttacker(swap);
    RunResult r = run.Resume();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, cache_ + "/ls-R: not the file written")) << r.err;
    EXPECT_FALSE(lstat((cache_ + "/ls-R").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  }
  ExpectOutsideUntouched();
}

// Honest shared use: two users making fonts in one cache, root rebuilding
// its database, a link that root owns inside the cache still followed.
TEST_P(SharedTreeTest, HonestSharedUseStillWorks) {
  GLYFO_REQUIRE(RequireTeXTools());
  MakeDir(inst_.root() + "/realpk");
  chmod((inst_.root() + "/realpk").c_str(), GetParam() == Cache::kSticky ? 01777 : 02775);
  ASSERT_EQ(chown((inst_.root() + "/realpk").c_str(), 0, kFontsGroup), 0);
  ASSERT_EQ(symlink((inst_.root() + "/realpk").c_str(), (cache_ + "/pk").c_str()), 0);
  chmod((cache_ + "/ls-R").c_str(), GetParam() == Cache::kSticky ? 0666 : 0664);
  const std::string group = GetParam() == Cache::kGroup
                                ? "--groups=" + std::to_string(kFontsGroup)
                                : "--clear-groups";
  struct User {
    std::string uid, dpi, mag;
  };
  for (const User& user : {User{std::to_string(kNobody), "600", "1"},
                           User{std::to_string(kNobody - 1), "300", "0.5"}}) {
    const std::string& uid = user.uid;
    const std::string& dpi = user.dpi;
    {
      RunResult r = inst_.Command(
          {"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, group,
           inst_.bin() + "/glyfopk", "--dpi", dpi, "--mag", user.mag, "gyrect10"},
          Env());
      EXPECT_EQ(r.status, 0) << uid << ": " << r.err;
      EXPECT_EQ(r.out, cache_ + "/pk/ljfour/public/glyfotest/dpi" + dpi + "/gyrect10.pk");
    }
  }
  EXPECT_TRUE(
      Exists(inst_.root() + "/realpk/ljfour/public/glyfotest/dpi600/gyrect10.pk"));
  EXPECT_TRUE(
      Exists(inst_.root() + "/realpk/ljfour/public/glyfotest/dpi300/gyrect10.pk"));
  std::string db = ReadFile(cache_ + "/ls-R");
  EXPECT_TRUE(Contains(db, "./pk/ljfour/public/glyfotest/dpi300:\ngyrect10.pk\n")) << db;
  RunResult r = inst_.Command({"glyfolsr", cache_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  db = ReadFile(cache_ + "/ls-R");
  EXPECT_TRUE(Contains(db, "\n./pk/ljfour/public/glyfotest/dpi600:\ngyrect10.pk\n"))
      << db;
}

// --- locks ----------------------------------------------------------------

class TreeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillEmptyTrees(inst_);
    tree_ = inst_.local();
    db_ = tree_ + "/ls-R";
    WriteFile(tree_ + "/new.tfm", "");
  }

  RunResult Update(long wait) {
    return inst_.Command({"glyfoupd", tree_, "new.tfm"},
                         {{"GY_LOCK_WAIT", std::to_string(wait)}});
  }

  Installation inst_;
  std::string tree_, db_;
};

// A child of the test that holds locks as user nobody, who may only read
// the tree, until the object goes away.
class ReaderHoldingLocks {
 public:
  explicit ReaderHoldingLocks(const std::vector<std::string>& paths) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      for (const std::string& path : paths) {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
      }
      if (write(ready[1], "x", 1) != 1) _exit(3);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1) << "the reader could not lock";
    close(ready[0]);
  }
  ~ReaderHoldingLocks() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(TreeLockTest, LocksHeldByAReaderBlockNothing) {
  GLYFO_REQUIRE(RequireRoot());
  ReaderHoldingLocks reader({tree_, db_});
  RunResult r = Update(1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(ReadFile(db_), "\n./:\nnew.tfm\n"));
  r = inst_.Command({"glyfolsr", tree_}, {{"GY_LOCK_WAIT", "1"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(TreeLockTest, AWritersHeldLockEndsTheWaitWithAMessage) {
  int fd = open(db_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  std::string before = ReadFile(db_);
  const std::string waited = tree_ +
                             ": another process held the lock of this tree for more "
                             "than 1 seconds; giving up.\n";
  RunResult r = Update(1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfoupd: " + waited);
  r = inst_.Command({"glyfolsr", tree_}, {{"GY_LOCK_WAIT", "1"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfolsr: " + waited);
  EXPECT_EQ(ReadFile(db_), before);
  close(fd);
  // Once the writer is gone the update goes through.
  EXPECT_EQ(Update(1).status, 0);
}

// A GY_LOCK_WAIT that is no number of seconds is said to be so, once a run,
// with the wait that is used instead.
TEST_F(TreeLockTest, AnInvalidLockWaitIsReportedWithTheDefault) {
  for (std::string value : {"abc", "-1", "1.5", " 5", "5s", "12345678901"}) {
    SCOPED_TRACE(value);
    const std::string warning =
        ": warning: invalid GY_LOCK_WAIT `" + value + "'; waiting at most 60 seconds.\n";
    RunResult r =
        inst_.Command({"glyfoupd", tree_, "new.tfm"}, {{"GY_LOCK_WAIT", value}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "glyfoupd" + warning);
    // Two trees, two locks: one warning.
    r = inst_.Command({"glyfolsr", tree_ + ":" + inst_.vartexfonts()},
                      {{"GY_LOCK_WAIT", value}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "glyfolsr" + warning);
  }
  for (std::string value : {"0", "5", "60", ""}) {
    SCOPED_TRACE(value);
    RunResult r =
        inst_.Command({"glyfoupd", tree_, "new.tfm"}, {{"GY_LOCK_WAIT", value}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// A font that was made, or found made, reaches its caller although its
// ls-R entry can't be written: status 0, the path, and a warning that the
// next glyfolsr adds the entry. glyfoupd itself still fails.
TEST_F(TreeLockTest, AFontWhoseEntryCannotBeWrittenIsStillTheResult) {
  GLYFO_REQUIRE(RequireTeXTools());
  std::string dist_db = inst_.dist() + "/ls-R";
  int fd = open(dist_db.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  std::string before = ReadFile(dist_db);
  const std::map<std::string, std::string> env = {{"GY_LOCK_WAIT", "0"}};
  const std::string pk_dir = inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600";
  struct Case {
    std::vector<std::string> argv;
    std::string path;
  } cases[] = {
      {{"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, pk_dir + "/gyrect10.pk"},
      {{"glyfotfm", "gyrect10"},
       inst_.dist() + "/fonts/tfm/public/glyfotest/gyrect10.tfm"},
      {{"glyfomf", "ecrm1095"},
       inst_.dist() + "/fonts/source/public/glyfotest/ecrm1095.mf"},
  };
  for (const Case& c : cases) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(c.argv[0] + (existing ? " (existing)" : " (new)"));
      RunResult r = inst_.Command(c.argv, env);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.path);
      EXPECT_TRUE(Exists(c.path));
      EXPECT_TRUE(Contains(r.err, c.argv[0] + ": " + inst_.dist() +
                                      ": another process held the lock of this tree "
                                      "for more than 0 seconds; giving up.\n" +
                                      c.argv[0] + ": warning: ls-R lacks the entry of " +
                                      c.path + "; the next glyfolsr adds it.\n"))
          << r.err;
      EXPECT_EQ(Contains(r.err, " already exists.\n"), existing) << r.err;
    }
  }
  EXPECT_EQ(ReadFile(dist_db), before);
  RunResult update =
      inst_.Command({"glyfoupd", pk_dir, "gyrect10.pk"}, {{"GY_LOCK_WAIT", "0"}});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.out, "");
  close(fd);
  EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
}

// A lock the file system refuses (as NFS's emulation may) ends the update
// instead of letting it run unlocked.
TEST_F(TreeLockTest, ALockTheFileSystemRefusesIsReported) {
  GLYFO_REQUIRE(RequireStrace());
  std::string before = ReadFile(db_);
  // Which fcntl of glyfoupd takes the lock, counted on a first run.
  TempDir scratch;
  RunResult traced =
      inst_.Command({"/usr/bin/strace", "-qq", "-y", "-o", scratch / "log", "-e",
                     "trace=fcntl", inst_.bin() + "/glyfoupd", tree_, "new.tfm"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  std::ifstream log(scratch / "log");
  std::string line;
  int call = 0, lock_call = 0;
  while (lock_call == 0 && std::getline(log, line)) {
    if (line.starts_with("fcntl(")) ++call;
    if (Contains(line, "/ls-R>, F_OFD_SETLK")) lock_call = call;
  }
  ASSERT_GT(lock_call, 0);
  WriteFile(db_, before);

  RunResult r =
      inst_.Command({"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", "trace=fcntl",
                     "-e", "inject=fcntl:error=ENOLCK:when=" + std::to_string(lock_call),
                     inst_.bin() + "/glyfoupd", tree_, "new.tfm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfoupd: " + db_ + ": can't lock: No locks available\n");
  EXPECT_EQ(ReadFile(db_), before);
}

// --- glyformd ---------------------------------------------------------------

TEST(GlyfoRmdSafety, RefusesTheRootEmptyAndDotOperands) {
  Installation inst;
  MakeDir(inst.home() + "/sub/deeper");
  WriteFile(inst.home() + "/sub/file", "kept\n");
  const std::string home_before = Snapshot(inst.home());
  const std::string root = "glyformd: refusing to remove the root directory: skipping `";
  const std::string dots = "glyformd: refusing to remove `.' or `..': skipping `";
  struct Case {
    std::string operand, message;
  };
  const std::vector<Case> cases = {
      {"", "glyformd: refusing to remove an empty path.\n"},
      {"/", root + "/'.\n"},
      {"//", root + "//'.\n"},
      {"/.", root + "/.'.\n"},
      {"/..", root + "/..'.\n"},
      {"/\\", root + "/\\'.\n"},
      {".", dots + ".'.\n"},
      {"./", dots + "./'.\n"},
      {"..", dots + "..'.\n"},
      {"sub/..", dots + "sub/..'.\n"},
      {"sub/.", dots + "sub/.'.\n"},
      {"sub\\..", dots + "sub\\..'.\n"},
      {"sub/../", dots + "sub/../'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("operand `" + c.operand + "'");
    RunResult r = inst.Command({"glyformd", c.operand});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(Snapshot(inst.home()), home_before);
  }
  // A refused operand does not stop the others.
  RunResult r = inst.Command({"glyformd", "..", "sub/deeper"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dots + "..'.\n");
  EXPECT_FALSE(Exists(inst.home() + "/sub/deeper"));
  EXPECT_TRUE(Exists(inst.home() + "/sub/file"));
}

// A directory of the tree being removed swapped for a link after its parent
// was read: the link goes, what it points to stays.
TEST(GlyfoRmdSafety, ARemovalRacingASwapDeletesNothingOutside) {
  GLYFO_REQUIRE(RequireRoot(), RequireStrace());
  Installation inst;
  std::string shared = inst.root() + "/shared", outside = inst.root() + "/outside";
  MakeDir(shared + "/victim/sub");
  WriteFile(shared + "/victim/first", "");
  WriteFile(shared + "/victim/sub/inner", "");
  MakeDir(outside);
  WriteFile(outside + "/precious", "root's own\n", 0600);
  chmod(shared.c_str(), 01777);
  for (const char* rel : {"victim", "victim/sub", "victim/first", "victim/sub/inner"})
    ASSERT_EQ(chown((shared + "/" + rel).c_str(), kNobody, kNobody), 0) << rel;
  const std::string outside_before = Snapshot(outside);

  // Held after the first read of victim: its names are known, nothing below
  // it is opened yet. Which read that is, a removal of a twin tells.
  MakeDir(shared + "/twin/sub");
  int index = CallIndex(inst, {"glyformd", shared + "/twin"}, "getdents64", "/twin>");
  ASSERT_GT(index, 0);
  Held run(inst, {"glyformd", shared + "/victim"}, "getdents64", index);
  ASSERT_TRUE(run.WaitStopped());
  RunResult swap = glyfo::test::Run(
      {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
       "--regid=" + std::to_string(kNobody), "--clear-groups", "/bin/sh", "-c",
       "cd " + shared + "/victim && mv sub moved && ln -s " + outside + " sub"});
  ASSERT_EQ(swap.status, 0) << swap.err;
  RunResult r = run.Resume();
  EXPECT_EQ(Snapshot(outside), outside_before);
  EXPECT_FALSE(Exists(shared + "/victim/sub"));  // the link itself went
  // The directory moved aside was not among the names read, so the
  // removal can't finish, and says so.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Exists(shared + "/victim/moved/inner"));
}

// --- the hand-off and child commands ----------------------------------------

// The result comes from the capture file the run wrote, whatever a setting
// names.
TEST(HandOffSafety, ResultIsReadFromTheCaptureFileItself) {
  GLYFO_REQUIRE(RequireTeXTools());
  Installation inst;
  FillEmptyTrees(inst);
  std::string secret = inst.root() + "/secret";
  WriteFile(secret, "not for the caller\n", 0600);
  inst.WriteGlyfoCnf("STDOUT=" + secret + "\n");
  RunResult r = inst.Command({"glyfotfm", "gyrect10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, inst.dist() + "/fonts/tfm/public/glyfotest/gyrect10.tfm");
}

// An interrupted run stops its child's whole process group: a program that
// a wrapper script started does not outlive the run. The test shares the
// run's own group, which is never signalled.
TEST(HandOffSafety, InterruptStopsWhatTheConverterStarted) {
  Installation inst;
  FillEmptyTrees(inst);
  std::string stand_ins = inst.root() + "/stand-ins", pid_file = inst.root() + "/pid";
  WriteStandIn(stand_ins, "gsftopk", "sleep 300 &\necho $! > " + pid_file + "\nwait\n");
  Launched run(inst, {"glyfopk", "--dpi", "600", "--bdpi", "600", "gyps10"},
               {.env = {{"PATH", stand_ins + ":" + inst.Env()["PATH"]}}});
  std::string pid_text;
  for (int i = 0; i < 1000 && pid_text.empty(); ++i) {
    usleep(10000);
    if (Exists(pid_file)) pid_text = ReadFile(pid_file);
  }
  ASSERT_FALSE(pid_text.empty());
  kill(run.pid(), SIGTERM);
  RunResult r = run.Wait();
  EXPECT_EQ(r.status, 3) << r.err;
  pid_t sleeper = std::stoi(pid_text);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "sleep " << sleeper << " outlived the run";
  if (!gone) kill(sleeper, SIGKILL);
}

// --- directories that another run makes meanwhile ---------------------------

// glyfodir held after it found a parent missing; another run makes the
// parent before glyfodir's own mkdir, which then meets EEXIST.
TEST(ParallelDirectories, GlyfodirTakesAParentMadeMeanwhile) {
  GLYFO_REQUIRE(RequireStrace());
  Installation inst;
  std::string parent = inst.home() + "/new";
  int index = CallIndex(inst, {"glyfodir", "new/a"}, "newfstatat",
                        "/new\", 0x");  // the status query of the parent alone
  ASSERT_GT(index, 0);
  RemoveAllForTest(parent);
  Held run(inst, {"glyfodir", "new/b"}, "newfstatat", index);
  ASSERT_TRUE(run.WaitStopped());
  ASSERT_FALSE(Exists(parent));
  MakeDir(parent);
  RunResult r = run.Resume();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Exists(parent + "/b"));
}

// The same for a generator creating its destination in a fresh cache.
TEST(ParallelDirectories, GlyfopkTakesADirectoryMadeMeanwhile) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireStrace());
  Installation inst;
  FillEmptyTrees(inst);
  const std::map<std::string, std::string> env = {{"USE_VARTEXFONTS", "1"}};
  const std::vector<std::string> argv = {"glyfopk", "--dpi", "600",
                                         "--mag",   "1",     "gyrect10"};
  std::string cache = inst.vartexfonts();
  int index = CallIndex(inst, argv, "openat", "\"pk\", O_RDONLY", env);
  ASSERT_GT(index, 0);
  RemoveAllForTest(cache + "/pk");
  Held run(inst, argv, "openat", index, env);
  ASSERT_TRUE(run.WaitStopped());
  ASSERT_FALSE(Exists(cache + "/pk"));
  MakeDir(cache + "/pk");
  RunResult r = run.Resume();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, cache + "/" + kPkRel);
}

// --- failed generations ------------------------------------------------------

// Every directory and file below `dir`, with its type.
std::vector<std::string> TreeEntries(const std::string& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = entry.path().string().substr(dir.size());
    if (rel.starts_with("/tmp/")) continue;  // work directories come and go
    entries.push_back(rel + (entry.is_directory() ? "/" : ""));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A failed generation removes the directories it made for its result, and
// only those: a directory that existed before stays.
TEST(FailedGeneration, LeavesNoDirectoryItMade) {
  GLYFO_REQUIRE(RequireTeXTools());
  Installation inst;
  FillEmptyTrees(inst);
  MakeDir(inst.vartexfonts() + "/pk/ljfour");  // there before: it stays
  WriteFile(inst.root() + "/web2c/keep", "");
  const std::map<std::string, std::string> env = {{"USE_VARTEXFONTS", "1"}};
  const std::vector<std::string> before = TreeEntries(inst.root());
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"glyfopk", "--dpi", "600", "--mag", "1", "gybroken10"},
        std::vector<std::string>{"glyfotfm", "gybroken10"}}) {
    SCOPED_TRACE(argv[0]);
    RunResult r = inst.Command(argv, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "failed.\n")) << r.err;
    // The failed run's log goes to the start directory, as it should.
    EXPECT_EQ(unlink((inst.home() + "/gybroken10.log").c_str()), 0);
    EXPECT_EQ(TreeEntries(inst.root()), before);
  }
  // A run that succeeds keeps what it made.
  RunResult r = inst.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(inst.vartexfonts() + "/" + kPkRel));
}

// The same for a destination outside every tree (an absolute --destdir or
// DEST): the directories made for it go too, deepest first, and the
// directory they were made in stays as it was.
TEST(FailedGeneration, LeavesNoDirectoryItMadeOutsideTheTrees) {
  GLYFO_REQUIRE(RequireTeXTools());
  Installation inst;
  FillEmptyTrees(inst);
  const std::string elsewhere = inst.root() + "/elsewhere";
  MakeDir(elsewhere);
  chmod(elsewhere.c_str(), 01777);  // what the new directories would inherit
  const std::string dest = elsewhere + "/new/sub";
  struct Case {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
  } cases[] = {
      {{"glyfopk", "--dpi", "600", "--mag", "1", "--destdir", dest, "gybroken10"}, {}},
      {{"glyfotfm", "--destdir", dest, "gybroken10"}, {}},
      {{"glyfopk", "--dpi", "600", "--mag", "1", "gybroken10"}, {{"DEST", dest}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0] + (c.env.empty() ? " --destdir" : " DEST"));
    RunResult r = inst.Command(c.argv, c.env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "failed.\n")) << r.err;
    EXPECT_EQ(ListDir(elsewhere), std::vector<std::string>());
    EXPECT_EQ(ModeOf(elsewhere), 01777u);
    unlink((inst.home() + "/gybroken10.log").c_str());
  }
  // A run that succeeds keeps what it made.
  RunResult r = inst.Command(
      {"glyfopk", "--dpi", "600", "--mag", "1", "--destdir", dest, "gyrect10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(dest + "/", 0), 0u) << r.out;
  EXPECT_EQ(PkType(r.out).status, 0);
}

// --- sandboxed builds -----------------------------------------------------------

// A user who may write nothing but the start directory, with the variable
// fonts directory missing below a home that does not exist, or read-only:
// the PK and TFM makers put the font below the start directory and say why.
TEST(SandboxedBuild, UnusableVariableFontsDirectoryFallsBackToTheStartDirectory) {
  GLYFO_REQUIRE(RequireRoot(), RequireTeXTools());
  Installation inst;
  FillEmptyTrees(inst);
  OpenToNobody(inst, {inst.home()});
  struct Case {
    std::string what, vartexfonts, unusable, error;
  };
  const std::string missing = "/nonexistent-home/.texlive/texmf-var/fonts";
  for (const Case& c :
       {Case{"home that does not exist", missing, missing, "Permission denied"},
        Case{"read-only cache", inst.vartexfonts(), inst.vartexfonts() + "/pk",
             "Permission denied"}}) {
    SCOPED_TRACE(c.what);
    LaunchOptions options{.env = {{"VARTEXFONTS", c.vartexfonts}}, .as_nobody = true};
    RunResult r =
        Launch(inst, {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst.home() + "/" + kPkRel);
    EXPECT_TRUE(Contains(r.err, "glyfopk: warning: can't use " + c.unusable + ": " +
                                    c.error + "; using the start directory.\n"))
        << r.err;
    EXPECT_TRUE(Exists(inst.home() + "/" + kPkRel));
    r = Launch(inst, {"glyfotfm", "gyrect10"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst.home() + "/tfm/public/glyfotest/gyrect10.tfm");
    RemoveAllForTest(inst.home() + "/pk");
    RemoveAllForTest(inst.home() + "/tfm");
  }
}

// When the start directory can't take the font either, the messages name
// the directory that failed there, not the variable-fonts one.
TEST(SandboxedBuild, StartDirectoryThatCannotBeWrittenIsNamed) {
  GLYFO_REQUIRE(RequireRoot(), RequireTeXTools());  // runs as nobody in root's tree
  Installation inst;
  FillEmptyTrees(inst);
  OpenToNobody(inst, {});  // the start directory stays root's
  const std::string missing = "/nonexistent-home/.texlive/texmf-var/fonts";
  const std::string fallback = inst.home() + "/pk/ljfour/public/glyfotest/dpi600";
  LaunchOptions options{.env = {{"VARTEXFONTS", missing}}, .as_nobody = true};
  RunResult r =
      Launch(inst, {"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.ends_with("glyfopk: warning: can't use " + missing +
                              ": Permission denied; using the start directory.\n"
                              "glyfopk: " +
                              inst.home() +
                              "/pk: Permission denied\n"
                              "glyfopk: glyfodir " +
                              fallback + " failed.\n"))
      << r.err;
  EXPECT_EQ(ListDir(inst.home()), std::vector<std::string>());
}

// --- installing across file systems ---------------------------------------------

// With the work directory on another file system the font is copied into an
// unnamed file in the destination and linked in: the mode is set, the bytes
// are complete, and no temporary name is left in the directory.
TEST(CrossDeviceInstall, FontIsLinkedInWithItsModeAndNoTemporaryName) {
  GLYFO_REQUIRE(RequireTeXTools());
  Installation inst;
  FillEmptyTrees(inst);
  ShmDir work;
  chmod(work.path().c_str(), 01777);
  RunResult r = inst.Command({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"},
                             {{"USE_VARTEXFONTS", "1"}, {"TMPDIR", work.path()}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string pk = inst.vartexfonts() + "/" + kPkRel;
  EXPECT_EQ(r.out, pk);
  EXPECT_EQ(ModeOf(pk), 0644u);
  EXPECT_EQ(PkType(pk).status, 0);
  std::string dir = pk.substr(0, pk.rfind('/'));
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"gyrect10.pk"});
}

}  // namespace
}  // namespace glyfo::test
