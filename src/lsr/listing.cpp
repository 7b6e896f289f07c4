// The ls-R listing: directory blocks of a tree, depth first, in directory-read order.
#include "lsr/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/program.h"
#include "driver/terminate.h"
#include "lsr/casesense.h"
#include "variables/kpse.h"
#include "variables/paths.h"

namespace glyfo {

namespace {

// Set by WriteListing for each listing, read by PrintName: true while the
// tree's file system ignores letter case.
bool lower_case_flag = false;
// The one entry a listing leaves out (the rebuild's own temporary file).
// Set and cleared by the rebuild through SetExclusion, read by IsExcluded.
std::string exclusion_dir;
std::string exclusion_name;
// A second name left out of the same directory: an ls-R that the rebuild
// itself created only to hold the tree's lock.
std::string exclusion_also;

struct DirectoryId {
  dev_t dev;
  ino_t ino;
};

// One listing in progress: where it writes, the path of the directory being
// listed as headers spell it, and the directories on that path.
struct Listing {
  std::FILE* out;
  std::string path;
  std::vector<DirectoryId> ancestors;
  uid_t tree_owner;  // the owner of the start directory
};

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
// status query.
bool IsDirectoryEntry(const Listing& listing, int dir_fd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat status;
  if (fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(status.st_mode)) return true;
  if (!S_ISLNK(status.st_mode) || !MayFollowLink(listing, dir_fd, entry->d_name))
    return false;
  return fstatat(dir_fd, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

void WriteHeader(const Listing& listing) {
  putc_unlocked('\n', listing.out);
  PrintName(listing.path, listing.out);
  if (listing.path == ".") putc_unlocked('/', listing.out);
  fputs_unlocked(":\n", listing.out);
}

void ReportUnreadable(const Listing& listing, int error) {
  std::fprintf(stderr, "%s: %s\n", listing.path.c_str(), std::strerror(error));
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
  // The exclusion names a directory; compare names only inside that one.
  bool exclusion_here = IsExcluded(listing.path, exclusion_name);
  std::vector<std::string> subdirs;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!exclusion_here ||
        (!EqualNoCase(name, exclusion_name) &&
         (exclusion_also.empty() || !EqualNoCase(name, exclusion_also)))) {
      PrintName(name, listing.out);
      putc_unlocked('\n', listing.out);
    }
    if (IsDirectoryEntry(listing, dirfd(dir), entry)) subdirs.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) ReportUnreadable(listing, errno);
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
    ReportUnreadable(listing, error);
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
    ReportUnreadable(listing, error);
    return;
  }
  listing.ancestors.push_back({status.st_dev, status.st_ino});
  ListDirectory(listing, dir);
  listing.ancestors.pop_back();
  closedir(dir);
}

}  // namespace

void PrintName(const std::string& name, std::FILE* stream) {
  if (!lower_case_flag) {
    fwrite_unlocked(name.data(), 1, name.size(), stream);
    return;
  }
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    putc_unlocked(c, stream);
  }
}

void WriteListing(const std::string& start, std::FILE* out, bool lower_case) {
  lower_case_flag = lower_case;
  struct stat top;
  uid_t owner = stat(start.c_str(), &top) == 0 ? top.st_uid : 0;
  Listing listing{out, start, {}, owner};
  ListAt(listing, AT_FDCWD, start.c_str());
}

void ListTree(const std::string& start, std::FILE* out) {
  if (kpse::Debug(512)) {
    std::fprintf(stderr, "Building ls-R database in: %s\n", start.c_str());
  }
  WriteListing(start, out, IsCaseSensitive(start) == 0);
}

void SetExclusion(const std::string& dir, const std::string& name,
                  const std::string& also) {
  exclusion_dir = dir;
  exclusion_name = name;
  exclusion_also = also;
}

bool IsExcluded(const std::string& dir, const std::string& name) {
  return !exclusion_dir.empty() && !exclusion_name.empty() &&
         EqualNoCase(dir, exclusion_dir) &&
         (EqualNoCase(name, exclusion_name) ||
          (!exclusion_also.empty() && EqualNoCase(name, exclusion_also)));
}

}  // namespace glyfo
