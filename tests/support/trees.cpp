// Looking at and preparing the trees a test works in.
#include "support/trees.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/leftovers.h"
#include "support/mfbase.h"

namespace glyfo::test {

std::vector<std::string> ReadOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  EXPECT_NE(d, nullptr) << dir << ": " << std::strerror(errno);
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::string Names(const std::string& dir) {
  std::string text;
  for (const std::string& name : ReadOrder(dir)) text += name + "\n";
  return text;
}

std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& file : FilesBelow(dir)) {
    std::string base = file.substr(file.rfind('/') + 1);
    if (IsOwnTemporaryName(base)) found.push_back(file);
    if (base.size() != 8) continue;
    for (const char* prefix : {"ls", "pk", "tf", "mf"}) {
      if (base.rfind(prefix, 0) == 0) found.push_back(file);
    }
  }
  return found;
}

void OpenToNobody(const Installation& inst, const std::vector<std::string>& paths) {
  chmod(inst.tmp().c_str(), 01777);
  for (const std::string& path : paths) {
    if (chown(path.c_str(), kNobody, kNobody) != 0) {
      ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
    }
  }
}

ShmDir::ShmDir() {
  char pattern[] = "/dev/shm/glyfo-testXXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr) << pattern << ": " << std::strerror(errno);
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

ShmDir::~ShmDir() {
  RemoveAllForTest(path_);
}

}  // namespace glyfo::test
