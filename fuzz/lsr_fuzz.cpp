// Fuzzes the ls-R first-line check of the update: the input becomes the
// tree's whole ls-R, and UpdateDatabase runs in a child process (a refused
// database ends the run). The database must be appended to exactly when its
// first line is one of the two magic lines, and must stay byte for byte as
// it was otherwise; an empty one counts as none and is rebuilt whole.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fuzz_support.h"
#include "lsr/database.h"
#include "process/progname.h"
#include "settings/variables.h"

using glyfo::fuzz::Require;

namespace {

const char kMagic[] =
    "% ls-R -- filename database for kpathsea; do not change this line.";
const char kOldMagic[] = "% ls-R -- maintained by Fabrikonls-R; do not change this line.";

std::string tree;

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = glyfo::fuzz::InitProgram("TEXMFDBS = @DIR@/tree\n");
  tree = dir + "/tree";
  mkdir(tree.c_str(), 0755);
  WriteAll(tree + "/f", "");
  glyfo::progname = "glyfoupd";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content = glyfo::fuzz::AsText(data, size);
  std::string db = tree + "/ls-R";
  WriteAll(db, content);

  pid_t pid = fork();
  if (pid == 0) {
    _exit(glyfo::UpdateDatabase(tree, "f") ? 0 : 1);
  }
  // libFuzzer's timeout alarm interrupts the wait; a failed fork leaves
  // nothing to judge.
  if (pid < 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Require(WIFEXITED(status), "the update ends normally", content);

  std::string first = content.substr(0, content.find('\n'));
  bool valid = !content.empty() && (first == kMagic || first == kOldMagic);
  std::string after = ReadAll(db);
  if (content.empty()) {
    Require(WEXITSTATUS(status) == 0, "an empty database is rebuilt", content);
    const std::string head = std::string(kMagic) + "\n/dev/null\n\n./:\n";
    Require(after.starts_with(head) && after.ends_with("\n./:\nf\n") &&
                after.find("\nf\n", head.size() - 1) < after.size() - 6,
            "an empty database gets a whole one and the entry", after);
  } else if (valid) {
    Require(WEXITSTATUS(status) == 0, "a database with a magic line is accepted",
            content);
    Require(after == content + "./:\nf\n", "exactly one block is appended", content);
  } else {
    if (WEXITSTATUS(status) != 1) {
      std::fprintf(stderr, "update ended with status %d on:\n%s\n---\n",
                   WEXITSTATUS(status), ReadAll(db).c_str());
    }
    Require(WEXITSTATUS(status) == 1, "a database without magic line is refused",
            content);
    Require(after == content, "a refused database is left as it was", content);
  }
  return 0;
}
