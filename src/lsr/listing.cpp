// The ls-R listing: directory blocks of a tree, depth first, in directory-read order.
#include "lsr/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/kpse.h"
#include "base/paths.h"
#include "lsr/casesense.h"
#include "process/progname.h"
#include "process/signals.h"

namespace glyfo {

namespace {

struct DirectoryId {
  dev_t dev;
  ino_t ino;
};

// One listing in progress: where it writes, the path of the directory being
// listed as headers spell it, and the directories on that path.
struct Listing {
  std::FILE* out;
  const ListingOptions& options;
  std::string path;
  std::vector<DirectoryId> ancestors;
};

// Writes `name` without a newline, lowered when the listing folds case.
void PrintName(const Listing& listing, const std::string& name) {
  if (!listing.options.lower_case) {
    fwrite_unlocked(name.data(), 1, name.size(), listing.out);
    return;
  }
  for (char c : name) putc_unlocked(LowerAscii(c), listing.out);
}


void WriteHeader(const Listing& listing) {
  putc_unlocked('\n', listing.out);
  PrintName(listing, listing.path);
  if (listing.path == ".") putc_unlocked('/', listing.out);
  fputs_unlocked(":\n", listing.out);
}

void ReportUnreadable(const std::string& path, int error) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
}

// Whether an entry is a directory. The entry type from the directory read
// settles it; only links and entries of unknown type cost a status query.
// An entry whose status can't be read (a dangling link, say) is reported
// with its path, as the listing spells it, and counts as no directory.
bool IsDirectoryEntry(const Listing& listing, int dir_fd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat status;
  if (fstatat(dir_fd, entry->d_name, &status, 0) != 0) {
    ReportUnreadable(listing.path + "/" + entry->d_name, errno);
    return false;
  }
  return S_ISDIR(status.st_mode);
}

bool IsOnPath(const Listing& listing, const struct stat& status) {
  for (const DirectoryId& id : listing.ancestors) {
    if (id.dev == status.st_dev && id.ino == status.st_ino) return true;
  }
  return false;
}

void ListAt(Listing& listing, int parent_fd, const char* name);

// Writes the block of the open directory `dir` and then, in the order they
// were read, the blocks below each of its subdirectories. The directory is
// read once: its subdirectory names are kept while its block is written.
void ListDirectory(Listing& listing, DIR* dir) {
  WriteHeader(listing);
  // The excluded name belongs to the top directory only.
  const std::string& excluded = listing.options.excluded_name;
  bool exclusion_here = listing.ancestors.size() == 1 && !excluded.empty();
  std::vector<std::string> subdirs;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!exclusion_here || !EqualNoCase(name, excluded)) {
      PrintName(listing, name);
      putc_unlocked('\n', listing.out);
    }
    if (IsDirectoryEntry(listing, dirfd(dir), entry)) subdirs.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) ReportUnreadable(listing.path, errno);
  size_t length = listing.path.size();
  for (const std::string& sub : subdirs) {
    listing.path += '/';
    listing.path += sub;
    ListAt(listing, dirfd(dir), sub.c_str());
    listing.path.resize(length);
  }
}

// Opens the directory `name` below `parent_fd` and lists it, unless it is
// already on the path being listed (a link back up would never end).
void ListAt(Listing& listing, int parent_fd, const char* name) {
  CheckInterrupt();
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) return;  // not a directory: no block
    int error = errno;
    WriteHeader(listing);
    ReportUnreadable(listing.path, error);
    return;
  }
  struct stat status;
  if (fstat(fd, &status) == 0 && IsOnPath(listing, status)) {
    std::fprintf(stderr, "%s: warning: %s: directory loop, not listed again.\n",
                 progname.c_str(), listing.path.c_str());
    close(fd);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int error = errno;
    close(fd);
    WriteHeader(listing);
    ReportUnreadable(listing.path, error);
    return;
  }
  listing.ancestors.push_back({status.st_dev, status.st_ino});
  ListDirectory(listing, dir);
  listing.ancestors.pop_back();
  closedir(dir);
}

}  // namespace

void WriteListing(const std::string& start, std::FILE* out,
                  const ListingOptions& options) {
  Listing listing{out, options, start, {}};
  ListAt(listing, AT_FDCWD, start.c_str());
}

void ListTree(const std::string& start, std::FILE* out,
              const std::string& excluded_name) {
  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Building ls-R database in: %s\n", start.c_str());
  }
  WriteListing(start, out, {IsCaseSensitive(start) == 0, excluded_name});
}

}  // namespace glyfo
