// Looking at and preparing the trees a test works in: directory-read order,
// leftover temporaries, a second file system, trees opened to kNobody.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/testenv.h"

namespace glyfo::test {

// The first line of every ls-R we write.
inline const std::string kLsRMagic =
    "% ls-R -- filename database for kpathsea; do not change this line.";

// Names of a directory in the order the directory read returns them, which
// is the order an ls-R block keeps.
std::vector<std::string> ReadOrder(const std::string& dir);

// The name lines of one block, in directory-read order.
std::string Names(const std::string& dir);

// Our temporary files anywhere below `dir`: names of ours (".glyfo-" and ten
// characters), and the older "ls", "pk", "tf" or "mf" and six characters.
// Paths relative to `dir`.
std::vector<std::string> Temporaries(const std::string& dir);

// Whether the ls-R of the tree of `inst` that holds `path` lists it: its
// name under a header of its directory. `why` gets the database when not.
bool ListedInDatabase(const Installation& inst, const std::string& path,
                      std::string* why = nullptr);

// Which call of `syscall` (counting from 1) is the first whose line in
// strace's log (descriptors shown with their paths, -y) holds `needle`, in a
// run of the command `argv` of `inst`; 0 when none is.
int CallIndex(const Installation& inst, const std::vector<std::string>& argv,
              const std::string& syscall, const std::string& needle,
              const std::map<std::string, std::string>& env = {});

// Lets kNobody run commands in the installation and write where a test
// wants it to: the work directories' parent and the given paths (chowned).
void OpenToNobody(const Installation& inst, const std::vector<std::string>& paths);

// A directory on /dev/shm, a tmpfs: another device than the test's temporary
// directory, and quick to fill with many directories and to remove again.
class ShmDir {
 public:
  ShmDir();
  ~ShmDir();
  ShmDir(const ShmDir&) = delete;
  ShmDir& operator=(const ShmDir&) = delete;
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace glyfo::test
