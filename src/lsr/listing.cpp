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
#include "fs/leftovers.h"
#include "lsr/casesense.h"
#include "process/progname.h"
#include "process/signals.h"

namespace glyfo {

namespace {

bool IsExcluded(const ListingOptions& options, const std::string& name) {
  for (const std::string& excluded : options.excluded_names) {
    if (EqualNoCase(name, excluded)) return true;
  }
  return false;
}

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
  uid_t tree_owner;  // the owner of the start directory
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

// Whether the listing may descend through the link `name`: root, the running
// user or the owner of the tree owns it. Anybody else's link is listed by
// name only, so nobody can make a listing grow without end or copy the
// names of a directory only root can read into the tree's ls-R.
bool MayFollowLink(const Listing& listing, int dir_fd, const char* name) {
  struct stat link;
  if (fstatat(dir_fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
    return false;
  return link.st_uid == 0 || link.st_uid == geteuid() ||
         link.st_uid == listing.tree_owner;
}

// Whether an entry is a directory to descend into. The entry type from the
// directory read settles it; only links and entries of unknown type cost a
// status query. An entry whose status can't be read (a dangling link, say)
// is reported with its path, as the listing spells it, and counts as no
// directory.
bool IsDirectoryEntry(const Listing& listing, int dir_fd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat status;
  bool readable = fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (readable && S_ISDIR(status.st_mode)) return true;
  if (readable &&
      (!S_ISLNK(status.st_mode) || !MayFollowLink(listing, dir_fd, entry->d_name))) {
    return false;
  }
  if (readable && fstatat(dir_fd, entry->d_name, &status, 0) == 0)
    return S_ISDIR(status.st_mode);
  ReportUnreadable(listing.path + "/" + entry->d_name, errno);
  return false;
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
  // The excluded names belong to the top directory only.
  bool exclusion_here = listing.ancestors.size() == 1;
  std::vector<std::string> subdirs, temporaries;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (IsOwnTemporaryName(name)) {
      // A run's file on its way to a final name, or one a killed run left.
      if (listing.options.remove_abandoned) temporaries.emplace_back(name);
      errno = 0;
      continue;
    }
    if (!exclusion_here || !IsExcluded(listing.options, name)) {
      PrintName(listing, name);
      putc_unlocked('\n', listing.out);
    }
    if (IsDirectoryEntry(listing, dirfd(dir), entry)) subdirs.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) ReportUnreadable(listing.path, errno);
  for (const std::string& name : temporaries) RemoveIfAbandoned(dirfd(dir), name.c_str());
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
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The start itself, and links the rule allows, are followed; the check is
  // made again here because the entry may have changed since it was read.
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) &&
      (parent_fd == AT_FDCWD || MayFollowLink(listing, parent_fd, name)))
    fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) return;  // not a directory: no block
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
  struct stat top;
  uid_t owner = stat(start.c_str(), &top) == 0 ? top.st_uid : 0;
  Listing listing{out, options, start, {}, owner};
  ListAt(listing, AT_FDCWD, start.c_str());
}

void ListTree(const std::string& start, std::FILE* out,
              const std::vector<std::string>& excluded_names, bool remove_abandoned) {
  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Building ls-R database in: %s\n", start.c_str());
  }
  WriteListing(start, out,
               {IsCaseSensitive(start) == 0, excluded_names, remove_abandoned});
}

}  // namespace glyfo
