// Looking at and preparing the trees a test works in.
#include "support/trees.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "fs/leftovers.h"
#include "support/mfbase.h"

namespace glyfo::test {

// Unlike ListDir, it does not sort. A directory that cannot be opened records a non-fatal failure
// and gives an empty list.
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
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is taken.
    std::string base = file.substr(file.rfind('/') + 1);
    if (IsOwnTemporaryName(base)) found.push_back(file);
    // 8 characters: a two-letter prefix and six more.
    if (base.size() != 8) continue;
    for (const char* prefix : {"ls", "pk", "tf", "mf"}) {
      if (base.rfind(prefix, 0) == 0) found.push_back(file);
    }
  }
  return found;
}

// The first tree that `path` lies under decides; the trailing "/" keeps a sibling such as
// texmf-dist2 from matching. For example, dist()/web2c/glyfo.cnf gives header "./web2c:" and name
// "glyfo.cnf", and a file at the top of a tree gives "./:".
bool ListedInDatabase(const Installation& inst, const std::string& path,
                      std::string* why) {
  for (const std::string& tree : {inst.dist(), inst.local(), inst.vartexfonts()}) {
    if (path.rfind(tree + "/", 0) != 0) continue;
    std::string rel = path.substr(tree.size() + 1);
    size_t slash = rel.rfind('/');
    std::string header =
        slash == std::string::npos ? "./:" : "./" + rel.substr(0, slash) + ":";
    std::string name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string db = ReadFile(tree + "/ls-R");
    if (why) *why = db;
    // Any block of the directory may hold the name: the rebuilt one or an
    // appended one.
    bool in_block = false;
    size_t start = 0;
    while (start < db.size()) {
      size_t end = db.find('\n', start);
      if (end == std::string::npos) end = db.size();
      std::string line = db.substr(start, end - start);
      // Every line ending in ':' starts a new block; only a block under the matching header is
      // searched.
      if (!line.empty() && line.back() == ':') {
        in_block = line == header;
      } else if (in_block && line == name) {
        return true;
      }
      start = end + 1;
    }
    return false;
  }
  if (why) *why = path + " lies in no tree";
  return false;
}

// The log goes into a scratch directory removed on return. The command's own result and strace's
// status are ignored. argv[0] is resolved in bin() because strace is given a path.
int CallIndex(const Installation& inst, const std::vector<std::string>& argv,
              const std::string& syscall, const std::string& needle,
              const std::map<std::string, std::string>& env) {
  TempDir scratch;
  std::vector<std::string> traced = {"/usr/bin/strace",
                                     "-qq",
                                     "-y",
                                     "-o",
                                     scratch / "log",
                                     "-e",
                                     "trace=" + syscall,
                                     inst.bin() + "/" + argv[0]};
  traced.insert(traced.end(), argv.begin() + 1, argv.end());
  inst.Command(traced, env);
  std::ifstream log(scratch / "log");
  std::string line;
  int call = 0;
  while (std::getline(log, line)) {
    // Only lines that open a call of `syscall` are counted, so a call is numbered once.
    if (!line.starts_with(syscall + "(")) continue;
    ++call;
    if (line.find(needle) != std::string::npos) return call;
  }
  return 0;
}

// 01777 (sticky, writable by all) lets kNobody create work directories in tmp() but not remove
// other users'. chown needs root.
void OpenToNobody(const Installation& inst, const std::vector<std::string>& paths) {
  chmod(inst.tmp().c_str(), 01777);
  for (const std::string& path : paths) {
    if (chown(path.c_str(), kNobody, kNobody) != 0) {
      ADD_FAILURE() << "chown " << path << ": " << std::strerror(errno);
    }
  }
}

// mkdtemp fills the X's in the array itself. On failure the pattern is kept as the path, and 0755
// lets kNobody enter the directory.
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
