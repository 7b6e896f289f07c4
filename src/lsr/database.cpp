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
#include "fs/publish.h"
#include "fs/temp_file.h"
#include "lsr/casesense.h"
#include "lsr/dblock.h"
#include "lsr/listing.h"
#include "process/progname.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Output buffer of a listing: large, so that names cost no system call each.
constexpr size_t kListingBuffer = 1 << 17;

// Flushes, syncs and closes the new database. False after a message in
// perror form when any of that fails.
bool FinishDatabase(std::FILE* out, const std::string& temp) {
  int error = 0;
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) error = errno ? errno : EIO;
  if (error == 0 && fsync(fileno(out)) != 0) error = errno;
  if (std::fclose(out) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), temp.c_str(),
               std::strerror(error));
  return false;
}

// Writes the complete new database of the tree at `dbdir` into the open
// temporary file `fd` named `temp`, and closes it. `hidden` are further
// names the listing leaves out of the top directory. False after a message.
bool WriteDatabase(Fd fd, const std::string& temp, const std::string& dbdir,
                   std::vector<std::string> hidden) {
  std::FILE* out = fdopen(fd.get(), "w");
  if (!out) {
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), temp.c_str(),
                 std::strerror(errno));
    return false;
  }
  fd.release();  // the stream owns it now
  std::setvbuf(out, nullptr, _IOFBF, kListingBuffer);
  std::fprintf(out, "%s\n/dev/null\n", kLsRMagic);
  hidden.push_back(BaseName(temp));
  pushd(dbdir);
  ListTree(".", out, hidden);
  popd();
  return FinishDatabase(out, temp);
}

// Puts the finished database `temp` (open on `check`) in place as ls-R in
// `dir_fd`, and reports success only when that name is the file we wrote.
// False after a message otherwise.
bool InstallDatabase(int dir_fd, TempFileGuard& temp, int check, const std::string& db) {
  std::string temp_name = BaseName(temp.path());
  if (renameat(dir_fd, temp_name.c_str(), dir_fd, "ls-R") != 0) {
    std::fprintf(stderr, "%s: can't move %s to %s: %s\n", progname.c_str(),
                 temp.path().c_str(), db.c_str(), std::strerror(errno));
    return false;
  }
  temp.Commit();  // the name is gone: nothing of ours to remove by it
  if (NameIsFile(dir_fd, "ls-R", check)) return true;
  // Somebody swapped our temporary for something else before the rename.
  struct stat status;
  if (fstatat(dir_fd, "ls-R", &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
    unlinkat(dir_fd, "ls-R", 0);
  std::fprintf(stderr, "%s: %s: not the file written; the tree has no valid ls-R.\n",
               progname.c_str(), db.c_str());
  return false;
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
  // Held from before the listing until the new file is in place, so that no
  // update appends to a database that is about to be replaced. A tree
  // without ls-R gets one holding only the magic line, to hold the lock.
  bool failed = false, created = false;
  Fd lock = LockDatabase(dir.get(), db, dbdir, true, kLsRMagic, &failed, &created);
  if (failed) return false;
  if (!lock.valid()) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name, db.c_str());
    return true;
  }
  std::string temp = dbdir + "/lsXXXXXX";
  Fd fd(MakeTempFile(temp, 0600));  // O_EXCL: never an existing file
  if (!fd.valid()) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name,
                 temp.c_str());
    return true;
  }
  TempFileGuard guard(temp);
  // The mode goes on the descriptor before the file takes its final name.
  struct stat top;
  if (fstat(dir.get(), &top) == 0) fchmod(fd.get(), top.st_mode & 0666);
  Fd check(dup(fd.get()));
  if (isatty(1)) std::fprintf(stderr, "%s: Updating %s...\n", name, db.c_str());
  // A tree that had no ls-R is listed as it was, without the one made to
  // hold its lock.
  std::vector<std::string> hidden;
  if (created) hidden.push_back("ls-R");
  if (!WriteDatabase(std::move(fd), temp, dbdir, hidden)) return false;
  return InstallDatabase(dir.get(), guard, check.get(), db);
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

bool FailDatabase(const std::string& db, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), db.c_str(),
               std::strerror(error));
  return false;
}

// Appends `block` to the database `db` of `tree` with one write, after
// checking its first line. Holds the database's lock meanwhile, so that a
// rebuild can't replace the file between the check and the write. False
// after a message when the database can't take the block.
bool AppendBlock(const std::string& tree, const std::string& db,
                 const std::string& block) {
  const char* name = progname.c_str();
  Fd dir(open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: can't open %s.\n", name, db.c_str());
    return false;
  }
  bool failed = false;
  Fd file = LockDatabase(dir.get(), db, tree, false, "", &failed);
  if (failed) return false;
  if (!file.valid()) {
    std::fprintf(stderr, "%s: %s unwritable.\n", name, db.c_str());
    return false;
  }
  int fd = file.get();
  std::optional<std::string> first = ReadFirstLine(fd);
  if (!first ||
      (*first != kLsRMagic && *first != kOldLsRMagic)) {
    std::fprintf(stderr, "%s: %s lacks magic string `%s'.\n", name, db.c_str(),
                 kLsRMagic);
    return false;
  }
  struct stat status;
  off_t old_size = fstat(fd, &status) == 0 ? status.st_size : -1;
  ssize_t written = write(fd, block.data(), block.size());
  if (written != static_cast<ssize_t>(block.size())) {
    int error = written < 0 ? errno : ENOSPC;
    // Take back a partial block, so the database never ends in half a line.
    if (old_size >= 0 && ftruncate(fd, old_size) != 0) {
      std::fprintf(stderr, "%s: %s: can't take back a partial entry: %s\n", name,
                   db.c_str(), std::strerror(errno));
    }
    return FailDatabase(db, error);
  }
  if (file.Close() != 0) return FailDatabase(db, errno);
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
  struct stat db_status;
  if (lstat(db.c_str(), &db_status) != 0 && errno == ENOENT && !RebuildTrees({tree}))
    return false;
  if (!IsCaseSensitive(dir)) {
    dir = LowerCaseCopy(dir);
    file = LowerCaseCopy(file);
  }
  std::string rest = dir.substr(tree.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string block = "./" + rest + ":\n" + file + "\n";
  if (!AppendBlock(tree, db, block)) return false;
  kpse::DbInsert(ConcatPaths(dir, file));
  return true;
}

}  // namespace glyfo
