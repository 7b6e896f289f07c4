// Rebuilding ls-R databases (glyfolsr) and appending entries to them (glyfoupd).
#include "lsr/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "driver/program.h"
#include "driver/terminate.h"
#include "fileutil/fd.h"
#include "fileutil/filetest.h"
#include "fileutil/publish.h"
#include "lsr/casesense.h"
#include "lsr/dblock.h"
#include "lsr/listing.h"
#include "stackenv/stackenv.h"
#include "variables/kpse.h"
#include "variables/paths.h"
#include "variables/variables.h"

namespace glyfo {

namespace {

// Output buffer of a listing: large, so that names cost no system call each.
constexpr size_t kListingBuffer = 1 << 17;

// The directory the command was started from, against which relative
// arguments are taken.
std::string StartDirectory() {
  std::string dot = ValueOf("KPSE_DOT");
  return dot.empty() ? peek(0) : dot;
}

// Flushes, syncs and closes the new database. On failure the file is removed,
// the error is reported in perror form and the run ends with status 1.
void FinishDatabase(std::FILE* out, const std::string& temp) {
  int error = 0;
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) error = errno ? errno : EIO;
  if (error == 0 && fsync(fileno(out)) != 0) error = errno;
  if (std::fclose(out) != 0 && error == 0) error = errno;
  if (error == 0) return;
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), temp.c_str(),
               std::strerror(error));
  unlink(temp.c_str());
  UntrackTempFile(temp);
  Terminate(1);
}

// Writes the complete new database of the tree at `dbdir` into the open
// temporary file `fd` named `temp`.
void WriteDatabase(int fd, const std::string& temp, const std::string& dbdir,
                   bool hide_database) {
  std::FILE* out = fdopen(fd, "w");
  if (!out) {
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), temp.c_str(),
                 std::strerror(errno));
    close(fd);
    unlink(temp.c_str());
    UntrackTempFile(temp);
    Terminate(1);
  }
  std::setvbuf(out, nullptr, _IOFBF, kListingBuffer);
  std::fprintf(out, "%s\n/dev/null\n", ValueOf("ls_R_magic").c_str());
  // A tree that had no ls-R is listed as it was, without the one made to
  // hold its lock.
  SetExclusion(".", BaseName(temp), hide_database ? "ls-R" : "");
  pushd(dbdir);
  ListTree(".", out);
  popd();
  SetExclusion("", "");
  FinishDatabase(out, temp);
}

// Puts the finished database `temp` (open on `check`) in place as ls-R in
// `dir_fd`, and reports success only when that name is the file we wrote.
void InstallDatabase(int dir_fd, const std::string& temp, int check,
                     const std::string& db) {
  std::string temp_name = BaseName(temp);
  if (renameat(dir_fd, temp_name.c_str(), dir_fd, "ls-R") != 0) {
    std::fprintf(stderr, "%s: can't move %s to %s: %s\n", progname.c_str(), temp.c_str(),
                 db.c_str(), std::strerror(errno));
    Terminate(1);  // the temporary is still tracked
  }
  UntrackTempFile(temp);
  if (!NameIsFile(dir_fd, "ls-R", check)) {
    // Somebody swapped our temporary for something else before the rename.
    struct stat status;
    if (fstatat(dir_fd, "ls-R", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
      unlinkat(dir_fd, "ls-R", 0);
    std::fprintf(stderr, "%s: %s: not the file written; the tree has no valid ls-R.\n",
                 progname.c_str(), db.c_str());
    Terminate(1);
  }
}

// Rebuilds the ls-R of one tree, or says why it skips the tree.
void RebuildTree(std::string tree) {
  if (tree.starts_with("!!")) tree.erase(0, 2);
  if (tree.empty()) return;
  if (!kpse::IsAbsolute(tree)) tree = ConcatPaths(StartDirectory(), tree);
  std::string db = ConcatPaths(tree, "ls-R");
  std::string dbdir = DirName(db);
  const char* name = progname.c_str();
  // The tree's top directory is a root and resolves as usual.
  Fd dir(open(dbdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: %s is not a directory. Skipping...\n", name, dbdir.c_str());
    return;
  }
  if (!TestFile('w', dbdir)) {
    std::fprintf(stderr, "%s: %s: directory not writable. Skipping...\n", name,
                 dbdir.c_str());
    return;
  }
  // Held from before the listing until the new file is in place, so that no
  // update appends to a database that is about to be replaced.
  bool created = false;
  Fd lock = LockDatabase(dir.get(), db, dbdir, true, ValueOf("ls_R_magic"), &created);
  if (!lock.valid()) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name, db.c_str());
    return;
  }
  std::string temp = dbdir + "/lsXXXXXX";
  int fd = MakeTempFile(temp, 0600);  // O_EXCL: never an existing file
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: no write permission. Skipping...\n", name,
                 temp.c_str());
    return;
  }
  TrackTempFile(temp);
  // The mode goes on the descriptor before the file takes its final name.
  struct stat top;
  if (fstat(dir.get(), &top) == 0) fchmod(fd, top.st_mode & 0666);
  Fd check(dup(fd));
  if (isatty(1)) std::fprintf(stderr, "%s: Updating %s...\n", name, db.c_str());
  WriteDatabase(fd, temp, dbdir, created);
  InstallDatabase(dir.get(), temp, check.get(), db);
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

[[noreturn]] void FailDatabase(const std::string& db, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), db.c_str(),
               std::strerror(error));
  Terminate(1);
}

// Appends `block` to the database `db` with one write, after checking its
// first line. Holds the database's lock meanwhile, so that a rebuild can't
// replace the file between the check and the write.
void AppendBlock(const std::string& tree, const std::string& db,
                 const std::string& block) {
  const char* name = progname.c_str();
  Fd dir(open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: can't open %s.\n", name, db.c_str());
    Terminate(1);
  }
  Fd fd = LockDatabase(dir.get(), db, tree, false, "");
  if (!fd.valid()) {
    std::fprintf(stderr, "%s: %s unwritable.\n", name, db.c_str());
    Terminate(1);
  }
  std::optional<std::string> first = ReadFirstLine(fd.get());
  if (!first ||
      (*first != ValueOf("ls_R_magic") && *first != ValueOf("old_ls_R_magic"))) {
    std::fprintf(stderr, "%s: %s lacks magic string `%s'.\n", name, db.c_str(),
                 ValueOf("ls_R_magic").c_str());
    Terminate(1);
  }
  struct stat status;
  off_t old_size = fstat(fd.get(), &status) == 0 ? status.st_size : -1;
  ssize_t written = write(fd.get(), block.data(), block.size());
  if (written != static_cast<ssize_t>(block.size())) {
    int error = written < 0 ? errno : ENOSPC;
    // Take back a partial block, so the database never ends in half a line.
    if (old_size >= 0) (void)ftruncate(fd.get(), old_size);
    FailDatabase(db, error);
  }
  if (close(fd.release()) != 0) FailDatabase(db, errno);
}

}  // namespace

void RebuildDatabases(std::vector<std::string>& argv) {
  std::vector<std::string> lists;
  if (argv.size() <= 1) {
    lists.push_back(kpse::FormatPath(kpse::Format::kLsR));
  } else {
    lists.assign(argv.begin() + 1, argv.end());
  }
  for (const std::string& list : lists) {
    for (const std::string& element : kpse::PathElements(list)) RebuildTree(element);
  }
  if (isatty(1)) std::fprintf(stderr, "%s: Done.\n", progname.c_str());
}

void UpdateDatabase(std::string dir, std::string file) {
  const char* name = progname.c_str();
  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Glyfoupd adds %s in %s\n", file.c_str(), dir.c_str());
  }
  NormalizeSlashes(dir);
  if (!TestFile('d', dir)) {
    std::fprintf(stderr, "%s: %s not a directory.\n", name,
                 dir.empty() ? "(empty)" : dir.c_str());
    Terminate(1);
  }
  std::string path = ConcatPaths(dir, file);
  if (!TestFile('f', path)) {
    std::fprintf(stderr, "%s: %s not a file.\n", name,
                 path.empty() ? "(empty)" : path.c_str());
    Terminate(1);
  }
  SetVal("TEXMFLS_R", "");
  std::string tree = FindTree(dir);
  if (tree.empty()) return;
  SetVal("TEXMFLS_R", tree);
  std::string db = ConcatPaths(tree, "ls-R");
  struct stat db_status;
  if (lstat(db.c_str(), &db_status) != 0 && errno == ENOENT) {
    std::vector<std::string> rebuild = {"glyfolsr", tree};
    RebuildDatabases(rebuild);
  }
  if (!IsCaseSensitive(dir)) {
    dir = LowerCaseCopy(dir);
    file = LowerCaseCopy(file);
  }
  std::string rest = dir.substr(tree.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string block = "./" + rest + ":\n" + file + "\n";
  AppendBlock(tree, db, block);
  kpse::DbInsert(ConcatPaths(dir, file));
}

void GlyfoUpd(std::vector<std::string>& argv) {
  std::string dir = argv[1];
  // A relative directory means one below where the command was started, not
  // below the run's work directory.
  // "../texmf/fonts" from the start directory must still match the tree's
  // spelling in the search path, so its dot components are resolved too.
  if (!dir.empty() && !kpse::IsAbsolute(dir)) {
    dir = std::filesystem::path(ConcatPaths(StartDirectory(), dir)).lexically_normal();
  }
  UpdateDatabase(dir, argv[2]);
}

}  // namespace glyfo
