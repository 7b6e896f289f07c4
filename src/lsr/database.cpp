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
#include "fs/move.h"
#include "fs/temp_file.h"
#include "lsr/casesense.h"
#include "lsr/listing.h"
#include "lsr/tree_lock.h"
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
// temporary file `fd` named `temp`, and closes it. False after a message.
bool WriteDatabase(Fd fd, const std::string& temp, const std::string& dbdir) {
  std::FILE* out = fdopen(fd.get(), "w");
  if (!out) {
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), temp.c_str(),
                 std::strerror(errno));
    return false;
  }
  fd.release();  // the stream owns it now
  std::setvbuf(out, nullptr, _IOFBF, kListingBuffer);
  std::fprintf(out, "%s\n/dev/null\n", kLsRMagic);
  pushd(dbdir);
  ListTree(".", out, BaseName(temp));
  popd();
  return FinishDatabase(out, temp);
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
  if (!TestFile('d', dbdir)) {
    std::fprintf(stderr, "%s: %s is not a directory. Skipping...\n", name, dbdir.c_str());
    return true;
  }
  // Held from before the listing until the new file is in place, so that no
  // update appends to a database that is about to be replaced, and no other
  // rebuild's temporary file shows up in this listing.
  TreeLock lock(dbdir);
  if (!TestFile('w', dbdir)) {
    std::fprintf(stderr, "%s: %s: directory not writable. Skipping...\n", name,
                 dbdir.c_str());
    return true;
  }
  std::string temp = dbdir + "/lsXXXXXX";
  Fd fd(MakeTempFile(temp, 0600));  // O_EXCL: never an existing file
  if (!fd.valid()) {
    if (errno == EEXIST) {
      std::fprintf(stderr, "%s: %s\n", temp.c_str(), std::strerror(errno));
      return false;
    }
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name,
                 temp.c_str());
    return true;
  }
  TempFileGuard guard(temp);
  if (!TestWritable(db) && errno != ENOENT) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name, db.c_str());
    return true;
  }
  if (isatty(1)) std::fprintf(stderr, "%s: Updating %s...\n", name, db.c_str());
  if (!WriteDatabase(std::move(fd), temp, dbdir)) return false;
  InheritMode(temp, dbdir, 0666);
  if (!MoveFile(temp, db)) return false;
  guard.Commit();
  return true;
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

// Appends `block` to the database `db` with one write,
// after checking its first line. Holds the tree's lock meanwhile, so that a
// rebuild can't replace the file between the check and the write. False
// after a message when the database can't take the block.
bool AppendBlock(const std::string& db, const std::string& block) {
  const char* name = progname.c_str();
  TreeLock lock(DirName(db));
  Fd file(open(db.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  int fd = file.get();
  if (fd < 0) {
    std::fprintf(stderr, "%s: can't open %s.\n", name, db.c_str());
    return false;
  }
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
    if (old_size >= 0) (void)ftruncate(fd, old_size);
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
  if (!TestFile('f', db) && !RebuildTrees({tree})) return false;
  if (!TestFile('w', db)) {
    std::fprintf(stderr, "%s: %s unwritable.\n", name, db.c_str());
    return false;
  }
  if (!IsCaseSensitive(dir)) {
    dir = LowerCaseCopy(dir);
    file = LowerCaseCopy(file);
  }
  std::string rest = dir.substr(tree.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string block = "./" + rest + ":\n" + file + "\n";
  if (!AppendBlock(db, block)) return false;
  kpse::DbInsert(ConcatPaths(dir, file));
  return true;
}

}  // namespace glyfo
