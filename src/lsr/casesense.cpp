// Whether the file system holding a path tells letter case apart.
#include "lsr/casesense.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>

#include "base/kpse.h"

namespace glyfo {

namespace {

// File-system magic numbers that <linux/magic.h> does not carry.
constexpr long kNtfsMagic = 0x5346544e;   // "NTFS": the ntfs driver
constexpr long kNtfs3Magic = 0x7366746e;  // "ntfs": the ntfs3 driver

// Whether the directory at `path` carries the casefold attribute (ext4, f2fs
// and others that support per-directory case folding). False when unknown.
bool IsCaseFolded(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool folded = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  close(fd);
  return folded;
}

}  // namespace

int CaseSensitiveFor(long fs_type, bool casefolded) {
  if (casefolded) return 0;
  switch (fs_type) {
    case MSDOS_SUPER_MAGIC:  // msdos, vfat
    case EXFAT_SUPER_MAGIC:
    case kNtfsMagic:
    case kNtfs3Magic:
      return 0;
    default:
      return 1;
  }
}

int IsCaseSensitive(const std::string& path) {
  struct statfs info;
  int sensitive = 0;  // unanswerable: not case-sensitive
  if (statfs(path.c_str(), &info) == 0) {
    sensitive = CaseSensitiveFor(static_cast<long>(info.f_type), IsCaseFolded(path));
  }
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "FS %s %s case-sensitive\n", path.c_str(),
                 sensitive ? "is" : "is not");
  }
  return sensitive;
}

}  // namespace glyfo
