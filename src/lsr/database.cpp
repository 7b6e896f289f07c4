// Rebuilding ls-R databases (glyfolsr) and appending entries to them (glyfoupd).
#include "lsr/database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/kpse.h"
#include "base/paths.h"
#include "fs/dirstack.h"
#include "fs/fd.h"
#include "fs/filetest.h"
#include "fs/leftovers.h"
#include "fs/publish.h"
#include "fs/sync.h"
#include "lsr/casesense.h"
#include "lsr/dblock.h"
#include "lsr/listing.h"
#include "process/progname.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Output buffer of a listing: large, so that names cost no system call each.
constexpr size_t kListingBuffer = 1 << 17;

// What stands under the name ls-R in a tree's top directory.
enum class DatabaseState {
  kMissing,  // nothing: the tree gets its first database
  kEmpty,    // a regular file of zero bytes (an older crash, another tool):
             // no database, replaced like one
  kPresent,  // anything else, judged when it is locked
};

DatabaseState StateOf(int dir_fd) {
  struct stat status;
  if (fstatat(dir_fd, "ls-R", &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? DatabaseState::kMissing : DatabaseState::kPresent;
  if (S_ISREG(status.st_mode) && status.st_size == 0) return DatabaseState::kEmpty;
  return DatabaseState::kPresent;
}

// Says why `label` failed, in perror form; false for the caller to return.
bool Report(const std::string& label, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), label.c_str(),
               std::strerror(error));
  return false;
}

// A database being written into the tree's top directory `dir_fd`: an
// unnamed file, or, where the file system has none, a temporary of ours.
struct NewDatabase {
  NewDatabase(int dir_fd, const std::string& dbdir) : temp(dir_fd, dbdir) {}
  Fd fd;
  NamedTemporary temp;  // empty while the file has no name
};

// Opens the new database of the tree with the mode it will have: the read
// and write bits of the top directory. False after the rebuild's skipping
// message (`db` names the database) when no file can be made there.
bool OpenNewDatabase(int dir_fd, const std::string& db, NewDatabase* out) {
  struct stat top;
  mode_t mode = fstat(dir_fd, &top) == 0 ? (top.st_mode & 0666) : 0644;
  out->fd.reset(openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (!out->fd.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name;
    out->fd = MakeOwnTemporary(dir_fd, mode, &name);
    if (out->fd.valid()) out->temp.Adopt(name);
  }
  // The mode goes on the descriptor before the file takes its final name.
  if (!out->fd.valid() || fchmod(out->fd.get(), mode) != 0) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", progname.c_str(),
                 db.c_str());
    return false;
  }
  return true;
}

// Writes the complete new database of the tree at `dbdir` into `fd` (from
// its start), syncs it and leaves `fd` open. `db` names it in messages. With
// `remove_abandoned` (the tree's lock is held), temporaries of ours that
// dead runs left are removed on the way. False after a message.
bool WriteDatabase(int fd, const std::string& db, const std::string& dbdir,
                   bool remove_abandoned) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  std::FILE* out = copy >= 0 ? fdopen(copy, "w") : nullptr;
  if (!out) {
    Report(db, errno);
    if (copy >= 0) close(copy);
    return false;
  }
  std::setvbuf(out, nullptr, _IOFBF, kListingBuffer);
  std::fprintf(out, "%s\n/dev/null\n", kLsRMagic);
  pushd(dbdir);
  ListTree(".", out, {}, remove_abandoned);
  popd();
  int error = 0;
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) error = errno ? errno : EIO;
  // Synced before it takes its name: a power cut must never leave ls-R cut.
  if (error == 0 && !SyncFd(fd)) error = errno;
  if (std::fclose(out) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  Report(db, error);
  return false;
}

// Says "Updating" once per tree when standard output is a terminal.
void Announce(const std::string& db, bool* announced) {
  if (*announced || !isatty(1)) return;
  std::fprintf(stderr, "%s: Updating %s...\n", progname.c_str(), db.c_str());
  *announced = true;
}

// Whether the new database took the name ls-R; what a first database's
// attempt to take it found.
enum class FirstOutcome { kDone, kTaken, kFailed };

// Gives the new database `fresh` the name ls-R in `dir_fd`, never replacing
// a file: by linking the unnamed file, else by a no-replace rename or a link
// of the temporary. On a file system that offers none of these, the name is
// taken by a rename after a check that it is still free.
FirstOutcome NameFirstDatabase(int dir_fd, NewDatabase& fresh) {
  if (fresh.temp.empty()) {
    if (LinkUnnamed(fresh.fd.get(), dir_fd, "ls-R") == 0) return FirstOutcome::kDone;
    if (errno == EEXIST) return FirstOutcome::kTaken;
    if (!IsUnsupported(errno)) return FirstOutcome::kFailed;
    std::string name;
    if (int error = NameUnnamedFile(fresh.fd.get(), dir_fd, &name)) {
      errno = error;
      return FirstOutcome::kFailed;
    }
    fresh.temp.Adopt(name);
  }
  const char* temp = fresh.temp.name().c_str();
  if (renameat2(dir_fd, temp, dir_fd, "ls-R", RENAME_NOREPLACE) == 0) {
    fresh.temp.Forget();
    return FirstOutcome::kDone;
  }
  if (errno == EEXIST) return FirstOutcome::kTaken;
  if (!IsUnsupported(errno)) return FirstOutcome::kFailed;
  if (linkat(dir_fd, temp, dir_fd, "ls-R", 0) == 0) {
    fresh.temp.Remove();
    return FirstOutcome::kDone;
  }
  if (errno == EEXIST) return FirstOutcome::kTaken;
  if (!IsUnsupported(errno)) return FirstOutcome::kFailed;
  struct stat status;
  if (fstatat(dir_fd, "ls-R", &status, AT_SYMLINK_NOFOLLOW) == 0)
    return FirstOutcome::kTaken;
  if (renameat(dir_fd, temp, dir_fd, "ls-R") != 0) return FirstOutcome::kFailed;
  fresh.temp.Forget();
  return FirstOutcome::kDone;
}

// The name ls-R in `dir_fd` must be the file we wrote (a temporary of ours
// had a name another user could have swapped), and the directory is synced
// before success is reported. False after a message otherwise.
bool ConfirmDatabase(int dir_fd, int fd, const std::string& db,
                     const std::string& dbdir) {
  if (!NameIsFile(dir_fd, "ls-R", fd)) {
    struct stat status;
    if (fstatat(dir_fd, "ls-R", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
      unlinkat(dir_fd, "ls-R", 0);
    std::fprintf(stderr, "%s: %s: not the file written; the tree has no valid ls-R.\n",
                 progname.c_str(), db.c_str());
    return false;
  }
  return SyncOrReport(dir_fd, dbdir);
}

// The first database of a tree without ls-R, made whole before it takes its
// name, so that no run ever sees the tree with an empty or partial ls-R.
// There is no file to lock yet: a run that finds the name taken meanwhile
// (kTaken) rebuilds under the lock instead.
FirstOutcome WriteFirstDatabase(int dir_fd, const std::string& db,
                                const std::string& dbdir, bool* announced) {
  NewDatabase fresh(dir_fd, dbdir);
  if (!OpenNewDatabase(dir_fd, db, &fresh)) return FirstOutcome::kDone;  // skipped
  Announce(db, announced);
  if (!WriteDatabase(fresh.fd.get(), db, dbdir, false)) return FirstOutcome::kFailed;
  FirstOutcome outcome = NameFirstDatabase(dir_fd, fresh);
  if (outcome == FirstOutcome::kFailed) {
    std::fprintf(stderr, "%s: can't move the new database to %s: %s\n", progname.c_str(),
                 db.c_str(), std::strerror(errno));
  }
  if (outcome != FirstOutcome::kDone) return outcome;
  return ConfirmDatabase(dir_fd, fresh.fd.get(), db, dbdir) ? FirstOutcome::kDone
                                                            : FirstOutcome::kFailed;
}

// Rebuilds the database of a tree that has one, holding its lock from
// before the listing until the new file is in place, so that no update
// appends to a database that is about to be replaced. `*gone` is set when
// the ls-R vanished before it could be locked. False after a message when
// the rebuild failed (the old database is kept).
bool RebuildLocked(int dir_fd, const std::string& db, const std::string& dbdir,
                   bool* gone, bool* announced) {
  *gone = false;
  bool failed = false;
  Fd lock = LockDatabase(dir_fd, db, dbdir, &failed);
  if (failed) return false;
  if (!lock.valid()) {
    if (errno == ENOENT) {
      *gone = true;
      return true;
    }
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", progname.c_str(),
                 db.c_str());
    return true;
  }
  NewDatabase fresh(dir_fd, dbdir);
  if (!OpenNewDatabase(dir_fd, db, &fresh)) return true;
  Announce(db, announced);
  if (!WriteDatabase(fresh.fd.get(), db, dbdir, true)) return false;
  // The finished file gets a name only now, for the rename.
  if (fresh.temp.empty()) {
    std::string name;
    if (int error = NameUnnamedFile(fresh.fd.get(), dir_fd, &name)) {
      Report(db, error);
      return false;
    }
    fresh.temp.Adopt(name);
  }
  if (renameat(dir_fd, fresh.temp.name().c_str(), dir_fd, "ls-R") != 0) {
    std::fprintf(stderr, "%s: can't move %s/%s to %s: %s\n", progname.c_str(),
                 dbdir.c_str(), fresh.temp.name().c_str(), db.c_str(),
                 std::strerror(errno));
    return false;
  }
  fresh.temp.Forget();  // the name is gone: nothing of ours to remove by it
  return ConfirmDatabase(dir_fd, fresh.fd.get(), db, dbdir);
}

// Rebuilds the ls-R of one tree, or says why it skips the tree. False after
// a message when the rebuild failed (the old database is kept).
bool RebuildTree(std::string tree) {
  if (tree.starts_with("!!")) tree.erase(0, 2);
  if (tree.empty()) return true;
  if (!kpse::IsAbsolute(tree)) tree = ConcatPaths(StartDirectory(), tree);
  std::string db = ConcatPaths(tree, "ls-R");
  std::string dbdir = DirName(db);
  const char* name = progname.c_str();
  // The tree's top directory is a root and resolves as usual.
  Fd dir(open(dbdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: %s is not a directory. Skipping...\n", name, dbdir.c_str());
    return true;
  }
  if (!TestFile('w', dbdir)) {
    std::fprintf(stderr, "%s: %s: directory not writable. Skipping...\n", name,
                 dbdir.c_str());
    return true;
  }
  // A database that vanishes or appears under our hands sends us round
  // again; twice is enough for any honest race.
  bool announced = false;
  for (int round = 0; round < 3; ++round) {
    if (StateOf(dir.get()) == DatabaseState::kMissing) {
      FirstOutcome outcome = WriteFirstDatabase(dir.get(), db, dbdir, &announced);
      if (outcome != FirstOutcome::kTaken) return outcome == FirstOutcome::kDone;
    }
    bool gone = false;
    bool rebuilt = RebuildLocked(dir.get(), db, dbdir, &gone, &announced);
    if (!gone) return rebuilt;
  }
  std::fprintf(stderr, "%s: %s: the database keeps changing; giving up.\n", name,
               db.c_str());
  return false;
}

// Whether `dir` lies in the tree `tree`: a prefix without regard to case that
// ends at a component boundary.
bool TreeHolds(const std::string& tree, const std::string& dir) {
  if (dir.size() < tree.size() || !EqualNoCase(dir.substr(0, tree.size()), tree)) {
    return false;
  }
  return dir.size() == tree.size() || dir[tree.size()] == '/' || tree.back() == '/';
}

// The first tree of the ls-R search path that holds `dir`, or "".
std::string FindTree(const std::string& dir) {
  for (std::string element : kpse::PathElements(kpse::FormatPath(kpse::Format::kLsR))) {
    if (element.starts_with("!!")) element.erase(0, 2);
    if (element.empty()) continue;
    NormalizeSlashes(element);
    while (element.size() > 1 && element.back() == '/') element.pop_back();
    if (TreeHolds(element, dir)) return element;
  }
  return "";
}

// The first line of the open file `fd`, without its newline; nullopt when the
// file is empty.
std::optional<std::string> ReadFirstLine(int fd) {
  std::string line;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* end = static_cast<const char*>(std::memchr(buffer, '\n', n));
    if (end) {
      line.append(buffer, end - buffer);
      return line;
    }
    line.append(buffer, n);
    offset += n;
  }
  if (offset == 0) return std::nullopt;  // an empty file has no first line
  return line;
}

// Takes back what an append added after `old_size`, so that the database
// never ends in half a line or lists an entry whose write failed.
void TakeBack(int fd, off_t old_size, const std::string& db) {
  if (old_size >= 0 && ftruncate(fd, old_size) != 0) {
    std::fprintf(stderr, "%s: %s: can't take back a partial entry: %s\n",
                 progname.c_str(), db.c_str(), std::strerror(errno));
  }
}

// Removes what dead runs left in the tree's top and in `entry_dir`: the
// places where our temporaries stand. Done while the tree's lock is held.
void RemoveLeftovers(int top_fd, const std::string& tree, const std::string& entry_dir) {
  RemoveAbandonedTemporaries(top_fd);
  if (entry_dir == tree) return;
  Fd entry(open(entry_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (entry.valid()) RemoveAbandonedTemporaries(entry.get());
}

// Appends `block` (the entry in `entry_dir`) to the database `db` of `tree`
// with one write, after checking its first line, and syncs it. Holds the
// database's lock meanwhile, so that a rebuild can't replace the file
// between the check and the write. False after a message when the database
// can't take the block.
bool AppendBlock(const std::string& tree, const std::string& db, const std::string& block,
                 const std::string& entry_dir) {
  const char* name = progname.c_str();
  Fd dir(open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: can't open %s.\n", name, db.c_str());
    return false;
  }
  bool failed = false;
  Fd file = LockDatabase(dir.get(), db, tree, &failed);
  if (failed) return false;
  if (!file.valid()) {
    std::fprintf(stderr, "%s: %s unwritable.\n", name, db.c_str());
    return false;
  }
  int fd = file.get();
  std::optional<std::string> first = ReadFirstLine(fd);
  if (!first || (*first != kLsRMagic && *first != kOldLsRMagic)) {
    std::fprintf(stderr, "%s: %s lacks magic string `%s'.\n", name, db.c_str(),
                 kLsRMagic);
    return false;
  }
  RemoveLeftovers(dir.get(), tree, entry_dir);
  struct stat status;
  off_t old_size = fstat(fd, &status) == 0 ? status.st_size : -1;
  ssize_t written = write(fd, block.data(), block.size());
  if (written != static_cast<ssize_t>(block.size())) {
    int error = written < 0 ? errno : ENOSPC;
    TakeBack(fd, old_size, db);
    return Report(db, error);
  }
  // The entry counts only once it is on disk: a run must not report a font
  // that a power cut takes out of the database again.
  if (!SyncFd(fd)) {
    int error = errno;
    TakeBack(fd, old_size, db);
    return Report(db, error);
  }
  if (file.Close() != 0) return Report(db, errno);
  return true;
}

}  // namespace

bool RebuildTrees(const std::vector<std::string>& lists) {
  for (const std::string& list : lists) {
    for (const std::string& element : kpse::PathElements(list)) {
      if (!RebuildTree(element)) return false;
    }
  }
  if (isatty(1)) std::fprintf(stderr, "%s: Done.\n", progname.c_str());
  return true;
}

Fd LockTreeOf(const std::string& dir, bool* failed) {
  *failed = false;
  std::string normalized = dir;
  NormalizeSlashes(normalized);
  std::string tree = FindTree(normalized);
  if (tree.empty()) return Fd();
  std::string db = ConcatPaths(tree, "ls-R");
  Fd top(open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return Fd();
  if (StateOf(top.get()) != DatabaseState::kPresent && !RebuildTrees({tree})) {
    *failed = true;
    return Fd();
  }
  Fd lock = LockDatabase(top.get(), db, tree, failed);
  return lock;
}

bool UpdateDatabase(std::string dir, std::string file) {
  const char* name = progname.c_str();
  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Glyfoupd adds %s in %s\n", file.c_str(), dir.c_str());
  }
  NormalizeSlashes(dir);
  if (!TestFile('d', dir)) {
    std::fprintf(stderr, "%s: %s not a directory.\n", name,
                 dir.empty() ? "(empty)" : dir.c_str());
    return false;
  }
  std::string path = ConcatPaths(dir, file);
  if (!TestFile('f', path)) {
    std::fprintf(stderr, "%s: %s not a file.\n", name,
                 path.empty() ? "(empty)" : path.c_str());
    return false;
  }
  std::string tree = FindTree(dir);
  if (tree.empty()) return true;
  std::string db = ConcatPaths(tree, "ls-R");
  // No database, or an empty file where one should be: the tree gets its
  // whole first database, which lists the new file already.
  struct stat db_status;
  bool missing = lstat(db.c_str(), &db_status) != 0 && errno == ENOENT;
  bool empty = !missing && S_ISREG(db_status.st_mode) && db_status.st_size == 0;
  if ((missing || empty) && !RebuildTrees({tree})) return false;
  std::string original_dir = dir;
  if (!IsCaseSensitive(dir)) {
    dir = LowerCaseCopy(dir);
    file = LowerCaseCopy(file);
  }
  std::string rest = dir.substr(tree.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string block = "./" + rest + ":\n" + file + "\n";
  if (!AppendBlock(tree, db, block, original_dir)) return false;
  kpse::DbInsert(ConcatPaths(dir, file));
  return true;
}

}  // namespace glyfo
