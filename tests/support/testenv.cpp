// Test helpers: temporary directories, file helpers, the hermetic installation.
#include "support/testenv.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/mfbase.h"

namespace glyfo::test {

namespace {

// Removes `path` depth-first without following links: lstat reports a link to a directory as a
// link, so only the link is unlinked. A missing path returns quietly, and failures of chmod, rmdir
// and unlink are ignored, so a leftover stays without failing the test.
void RemoveAll(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);  // a test may have made it unreadable
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveAll(path + "/" + name);
      }
      closedir(dir);
    }
    // Succeeds only once every entry is gone; otherwise the directory stays.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

// An empty TMPDIR counts as unset. On a mkdtemp failure the test is marked failed, but
// construction goes on with the unfilled pattern as the path.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/glyfo-testXXXXXX";
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  // Real path: tests compare printed paths with the ones they built.
  char* real = realpath(pattern.c_str(), nullptr);
  // realpath resolves a linked base such as a /tmp that is a symlink. Its result comes from
  // malloc, hence the free; when it fails, the pattern is kept.
  path_ = real ? real : pattern;
  std::free(real);
  // mkdtemp creates the directory with mode 0700; 0755 lets other users such as kNobody enter and
  // read it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  RemoveAll(path_);
}

// Parents are created first. ASSERT_TRUE returns from WriteFile only, so the calling test goes on
// after a write failure.
void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::string dir = path.substr(0, path.rfind('/'));
  if (!dir.empty()) MakeDir(dir);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out) << "cannot write " << path;
  out << content;
  out.close();
  chmod(path.c_str(), mode);
}

// When the file cannot be opened, a non-fatal failure is recorded and the unopened buffer yields
// nothing, so the result is "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// Uses lstat, so a dangling symlink counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Tries each prefix ending before a slash, starting after the first character so a leading "/" is
// never tried. For "/a/b": find gives 2 and the prefix "/a"; then npos and the whole "/a/b", after
// which it returns. EEXIST is accepted on every step.
void MakeDir(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      ADD_FAILURE() << "mkdir " << prefix << ": " << std::strerror(errno);
      return;
    }
    if (slash == std::string::npos) return;
  }
}

// A missing or unreadable directory gives an empty list without a failure.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveAllForTest(const std::string& path) {
  RemoveAll(path);
}

// Follows links. Returns 0 for a missing path, the same as mode 0000. The mask keeps the setuid,
// setgid and sticky bits and drops the file type.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string GlyfoBinary() {
  return GLYFO_BINARY;
}
std::string FixturesDir() {
  return GLYFO_FIXTURES_DIR;
}
std::string SourceDir() {
  return GLYFO_SOURCE_DIR;
}

namespace {

// Each name becomes a symlink in bin() to the same GlyfoBinary().
const char* const kCommands[] = {"glyfopk",  "glyfotfm", "glyfotex",
                                 "glyfomf",  "glyfolsr", "glyfoupd",
                                 "glyfodir", "glyformd", "glyfonam"};

// Only TEXMFROOT takes the argument; every other path refers to it through kpathsea variables. The
// empty literal at the end closes the concatenation after the comment.
std::string BaseCnf(const std::string& root) {
  return "% texmf.cnf of the hermetic test installation.\n"
         "TEXMFROOT = " +
         root +
         "\n"
         "TEXMFMAIN = $TEXMFROOT/texmf-dist\n"
         "TEXMFLOCAL = $TEXMFROOT/texmf-local\n"
         "TEXMFVAR = $TEXMFROOT/texmf-var\n"
         "VARTEXFONTS = $TEXMFVAR/fonts\n"
         "TEXMF = {$TEXMFMAIN,$TEXMFLOCAL}\n"
         "SYSTEXMF = $TEXMFMAIN\n"
         "TEXMFDBS = {$TEXMFMAIN,$TEXMFLOCAL,$VARTEXFONTS}\n"
         "WEB2C = $TEXMF/web2c\n"
         "TEXMFCNF = $TEXMFROOT/web2c\n"
         "TEXFONTMAPS = .:$TEXMF/fonts/map/fontname//\n"
         "TFMFONTS = .:{$TEXMF/fonts,$VARTEXFONTS}/tfm//\n"
         "PKFONTS = .:{$TEXMF/fonts,$VARTEXFONTS}/pk//\n"
         "GFFONTS = .:$TEXMF/fonts/gf//\n"
         "MFINPUTS = .:$TEXMF/metafont//:{$TEXMF/fonts,$VARTEXFONTS}/source//\n"
         "MFBASES = .:$TEXMF/web2c\n"
         "MFPOOL = .:$TEXMF/web2c\n"
         "TEXCONFIG = $TEXMF/dvips//\n"
         "TEXPSHEADERS = .:$TEXMF/fonts/type1//:$TEXMF/fonts/enc//\n"
         "T1FONTS = .:$TEXMF/fonts/type1//\n"
         "AFMFONTS = .:$TEXMF/fonts/afm//\n"
         "ENCFONTS = .:$TEXMF/fonts/enc//\n"
         "TEXFONTMAPS.gsftopk = $TEXFONTMAPS\n"
         // kpathsea's own calls of font generators stay off: nothing here
         // switches them on, and they are off by default.
         "";
}

// Writes an ls-R listing of `tree` (sorted, which kpathsea does not mind).
void WriteListing(const std::string& tree) {
  // Breadth-first: `pending` is a queue of paths such as "./web2c" or "./web2c/sub". Each one gets
  // a block of its names in sorted order, and its subdirectories are queued behind it.
  std::string text =
      "% ls-R -- filename database for kpathsea; do not change this line.\n";
  std::vector<std::string> pending{"."};
  while (!pending.empty()) {
    std::string rel = pending.front();
    pending.erase(pending.begin());
    // substr(2) drops the leading "./" to get the path on disk.
    std::string dir = rel == "." ? tree : tree + "/" + rel.substr(2);
    text += "\n" + (rel == "." ? std::string("./") : rel) + ":\n";
    for (const std::string& name : ListDir(dir)) {
      text += name + "\n";
      struct stat st;
      // stat follows links, so a symlinked directory gets its own block.
      if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        pending.push_back((rel == "." ? "./" : rel + "/") + name);
      }
    }
  }
  // Written after the listing, so ls-R names itself only when an earlier ls-R was already there.
  WriteFile(tree + "/ls-R", text);
}

}  // namespace

// The order matters. texmf.cnf must exist before PrepareMetafont dumps the base with TEXMFCNF
// pointing at root()/web2c. The databases come last so that ls-R lists the fixtures copied in.
Installation::Installation() {
  for (const std::string& dir : {dist() + "/web2c", local(), vartexfonts(), bin(), home(),
                                 tmp(), root() + "/web2c"}) {
    MakeDir(dir);
  }
  WriteFile(cnf(), BaseCnf(root()));
  // kpathsea warns about a database that lists no file.
  for (const std::string& tree : {local(), vartexfonts()})
    WriteFile(tree + "/README", "tree\n");
  for (const char* command : kCommands) {
    if (symlink(GlyfoBinary().c_str(), (bin() + "/" + command).c_str()) != 0) {
      ADD_FAILURE() << "symlink " << command << ": " << std::strerror(errno);
    }
  }
  PrepareMetafont(*this);
  RefreshDatabases();
}

// Adds a newline when `lines` lacks one, so the next addition starts on its own line; "" appends
// nothing.
void Installation::AddCnf(const std::string& lines) {
  std::string text = ReadFile(cnf());
  WriteFile(cnf(), text + lines + (lines.empty() || lines.back() == '\n' ? "" : "\n"));
}

// Rebuilds all three ls-R files, not only the one of texmf-dist.
void Installation::WriteGlyfoCnf(const std::string& content) {
  WriteFile(dist() + "/web2c/glyfo.cnf", content);
  RefreshDatabases();
}

void Installation::RefreshDatabases() {
  for (const std::string& tree : {dist(), local(), vartexfonts()}) WriteListing(tree);
}

// LC_ALL=C fixes message language and sort order. Nothing else from the test process is included,
// apart from the sanitizer variables below.
std::map<std::string, std::string> Installation::Env() const {
  std::map<std::string, std::string> env = {
      {"TEXMFCNF", root() + "/web2c"},
      {"PATH", bin() + ":" + ToolsDir() + ":/usr/bin:/bin"},
      {"TMPDIR", tmp()},
      {"HOME", home()},
      {"LC_ALL", "C"},
  };
  // A sanitizer build's settings reach the program under test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // Copied only when set in the test process.
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

// `options` is taken by value because its env is replaced here. Removal comes first, so the
// options' own variables win. For example, env {A:1}, unset {A} and options.env {A:2} give A=2.
RunResult Installation::Command(const std::vector<std::string>& argv,
                                const std::map<std::string, std::string>& env,
                                LaunchOptions options) const {
  // `env` under the options' own variables, and both under what `unset` removes.
  std::map<std::string, std::string> merged = env;
  for (const std::string& name : options.unset) merged.erase(name);
  for (const auto& [name, value] : options.env) merged[name] = value;
  options.env = merged;
  return Launch(*this, argv, options);
}

// Any entry, file or directory, whose name starts with "gy" (rfind at 0 tests for a prefix). The
// list is sorted because ListDir sorts.
std::vector<std::string> Installation::LeftoverWorkDirs() const {
  std::vector<std::string> left;
  for (const std::string& name : ListDir(tmp())) {
    if (name.rfind("gy", 0) == 0) left.push_back(name);
  }
  return left;
}

}  // namespace glyfo::test
