// The order of writes, syncs and renames that a power cut depends on, read
// from strace's traces of successful runs of the five writing commands:
// every file published under its final name in a tree has its data synced
// after its last write and before it takes the name, the directory holding
// the name is synced after it and before success is reported, an ls-R
// append is synced, and the parent of every new directory is synced.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fs/leftovers.h"
#include "support/mfbase.h"
#include "support/requirements.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

// One system call of the traced process, as strace -y prints it.
struct Call {
  std::string name;
  std::string args;    // between the parentheses
  std::string result;  // after " = "
};

bool ParseCall(const std::string& line, Call* call) {
  size_t open = line.find('(');
  size_t equals = line.rfind(") = ");
  size_t spaced = line.rfind(")");
  if (open == std::string::npos || open == 0) return false;
  for (size_t i = 0; i < open; ++i) {
    char c = line[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  // The result follows the last ")", then blanks and "= ".
  if (equals == std::string::npos) {
    if (spaced == std::string::npos) return false;
    size_t at = line.find_first_not_of(' ', spaced + 1);
    if (at == std::string::npos || line.compare(at, 2, "= ") != 0) return false;
    equals = spaced;
    *call = {line.substr(0, open), line.substr(open + 1, spaced - open - 1),
             line.substr(at + 2)};
    return true;
  }
  *call = {line.substr(0, open), line.substr(open + 1, equals - open - 1),
           line.substr(equals + 4)};
  return true;
}

// Every descriptor that strace shows with its path ("5</a/b>") in `line`.
std::vector<std::pair<std::string, std::string>> Annotations(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> found;
  for (size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
    size_t digits = at;
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
    size_t close = line.find('>', at);
    if (digits == at || close == std::string::npos) continue;
    found.emplace_back(line.substr(digits, at - digits),
                       line.substr(at + 1, close - at - 1));
  }
  return found;
}

// The arguments of a call, split at the top-level commas.
std::vector<std::string> Args(const std::string& args) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  int depth = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    char c = args[i];
    if (quoted && c == '\\' && i + 1 < args.size()) {
      current += c;
      current += args[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '<' || c == '[' || c == '{')) ++depth;
    if (!quoted && (c == '>' || c == ']' || c == '}')) --depth;
    if (!quoted && depth == 0 && c == ',') {
      out.push_back(current);
      current.clear();
      if (i + 1 < args.size() && args[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  out.push_back(current);
  return out;
}

// The path strace shows for a descriptor argument ("5</a/b>" gives /a/b).
std::string PathOf(const std::string& arg) {
  size_t open = arg.find('<'), close = arg.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return arg.substr(open + 1, close - open - 1);
}

std::string Unquoted(const std::string& arg) {
  if (arg.size() >= 2 && arg.front() == '"') return arg.substr(1, arg.size() - 2);
  return arg;
}

// `name` as seen from the directory argument `dir` ("AT_FDCWD</x>" or "5</x>").
std::string Resolve(const std::string& dir, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return PathOf(dir) + "/" + name;
}

std::string DirOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

std::string BaseOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Reads the trace of the command's own process and checks the order.
// `trees` are the directories whose new names must survive a power cut;
// `work_parent` is where the run's work directory goes (its creation needs
// no sync). Returns the problems found, one per line, and counts the
// publications, appends and new directories checked in `checked`.
std::string CheckOrder(const std::vector<std::string>& lines,
                       const std::vector<std::string>& trees,
                       const std::string& work_parent, int* checked) {
  std::map<std::string, std::string> fd_path;  // descriptor number -> path
  std::map<std::string, size_t> last_write;
  std::map<std::string, std::vector<size_t>> syncs;  // path -> lines of its syncs
  std::map<std::string, std::string> alias;  // a temporary's name -> its unnamed file
  struct Need {
    std::string what, dir;
    size_t after;
  };
  std::vector<Need> needs;
  std::string problems;
  size_t success = lines.size();
  auto in_trees = [&](const std::string& path) {
    for (const std::string& tree : trees) {
      if (path == tree || path.starts_with(tree + "/")) return true;
    }
    return false;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    Call call;
    if (!ParseCall(lines[i], &call)) continue;
    for (const auto& [fd, path] : Annotations(lines[i])) fd_path[fd] = path;
    if (call.result.starts_with("-1")) continue;
    std::vector<std::string> args = Args(call.args);
    const std::string& n = call.name;
    if (n == "write" || n == "pwrite64" || n == "writev" || n == "ftruncate") {
      std::string path = PathOf(args[0]);
      last_write[path] = i;
      if (args[0].starts_with("1<")) success = std::min(success, i);
      if (path.ends_with("/ls-R") && in_trees(path))
        needs.push_back({"append to " + path, path, i});
    } else if (n == "fsync" || n == "fdatasync") {
      syncs[PathOf(args[0])].push_back(i);
    } else if (n == "mkdir" || n == "mkdirat") {
      std::string made =
          n == "mkdir" ? Unquoted(args[0]) : Resolve(args[0], Unquoted(args[1]));
      if (DirOf(made) != work_parent)
        needs.push_back({"new directory " + made, DirOf(made), i});
    } else if (n == "rename" || n == "renameat" || n == "renameat2" || n == "linkat") {
      std::string from, to;
      if (n == "rename") {
        from = Unquoted(args[0]);
        to = Unquoted(args[1]);
      } else if (n == "linkat" && Unquoted(args[1]).empty()) {
        from = PathOf(args[0]);  // AT_EMPTY_PATH: the descriptor itself
        to = Resolve(args[2], Unquoted(args[3]));
      } else {
        from = Resolve(args[0], Unquoted(args[1]));
        to = Resolve(args[2], Unquoted(args[3]));
      }
      if (from.starts_with("/proc/self/fd/")) from = fd_path[from.substr(14)];
      if (IsOwnTemporaryName(BaseOf(to))) {
        alias[to] = from;  // an unnamed file named for its rename
        continue;
      }
      if (!in_trees(to)) continue;
      std::string source = alias.count(from) ? alias[from] : from;
      size_t written = last_write.count(source) ? last_write[source] : 0;
      bool synced = false;
      for (size_t at : syncs[source]) synced = synced || (at >= written && at < i);
      if (!synced)
        problems += "published " + to + " from " + source + " without syncing its data\n";
      needs.push_back({"new name " + to, DirOf(to), i});
    } else if (n == "exit_group") {
      success = std::min(success, i);
    }
  }
  *checked = static_cast<int>(needs.size());
  for (const Need& need : needs) {
    bool met = false;
    for (size_t at : syncs[need.dir]) met = met || (at > need.after && at < success);
    if (!met) problems += need.what + ": " + need.dir + " not synced before success\n";
  }
  return problems;
}

// The lines of the traced command's own process, from strace -ff's files.
std::vector<std::string> OwnProcessLines(const std::string& dir,
                                         const std::string& command) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (!name.starts_with("trace.")) continue;
    std::string text = ReadFile(dir + "/" + name);
    if (text.find("/bin/" + command + "\", [") == std::string::npos) continue;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      found.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  closedir(d);
  return found;
}

class PowerOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLYFO_REQUIRE(RequireTeXTools(), RequireStrace());
    FillEmptyTrees(inst_);
  }

  // Runs the command under strace and checks the order of its calls.
  void Check(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& env = {}) {
    SCOPED_TRACE(argv[0] + " " + argv.back());
    TempDir scratch;
    std::vector<std::string> traced = {
        "/usr/bin/strace",
        "-ff",
        "-y",
        "-qq",
        "-o",
        scratch / "trace",
        "-e",
        "trace=execve,openat,write,pwrite64,writev,ftruncate,rename,renameat,renameat2,"
        "linkat,mkdir,mkdirat,fsync,fdatasync,dup,dup2,dup3,fcntl,exit_group",
        inst_.bin() + "/" + argv[0]};
    traced.insert(traced.end(), argv.begin() + 1, argv.end());
    RunResult r = inst_.Command(traced, env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = OwnProcessLines(scratch.path(), argv[0]);
    ASSERT_FALSE(lines.empty());
    int checked = 0;
    EXPECT_EQ(CheckOrder(lines, {inst_.dist(), inst_.local(), inst_.vartexfonts()},
                         inst_.tmp(), &checked),
              "");
    EXPECT_GT(checked, 0) << "the trace holds nothing to check";
  }

  Installation inst_;
};

TEST_F(PowerOrderTest, GeneratorsSyncWhatTheyPublish) {
  const std::map<std::string, std::string> var = {{"USE_VARTEXFONTS", "1"}};
  // New directories in the variable fonts tree, a PK from mf and gftopk.
  Check({"glyfopk", "--dpi", "600", "--mag", "1", "gyrect10"}, var);
  // A TFM and the PK it brings along.
  Check({"glyfotfm", "gyrect10"}, var);
  // A driver source, replacing nothing.
  Check({"glyfomf", "ecrm1095"}, var);
}

TEST_F(PowerOrderTest, DatabasesAreSyncedBeforeSuccess) {
  WriteFile(inst_.local() + "/new.tfm", "");
  Check({"glyfoupd", inst_.local(), "new.tfm"});  // an append
  Check({"glyfolsr", inst_.local()});             // a rebuild
  unlink((inst_.local() + "/ls-R").c_str());
  Check({"glyfolsr", inst_.local()});  // a first database
  unlink((inst_.local() + "/ls-R").c_str());
  Check({"glyfoupd", inst_.local(), "new.tfm"});  // a first database and an append
}

// The checker itself finds the faults it is there for.
TEST(PowerOrderChecker, FindsEachMissingSync) {
  const std::vector<std::string> trees = {"/t"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string problems;
  };
  const std::string publish =
      "renameat2(AT_FDCWD</w/gy1>, \"a.pk\", 4</t/d>, \"a.pk\", RENAME_NOREPLACE) = 0";
  const Case cases[] = {
      {"all in order",
       {"openat(AT_FDCWD</w/gy1>, \"a.pk\", O_RDONLY) = 3</w/gy1/a.pk>",
        "fsync(3</w/gy1/a.pk>) = 0", publish, "fsync(4</t/d>) = 0",
        "write(1</dev/pts/0>, \"/t/d/a.pk\", 9) = 9"},
       ""},
      {"data not synced",
       {publish, "fsync(4</t/d>) = 0"},
       "published /t/d/a.pk from /w/gy1/a.pk without syncing its data\n"},
      {"data synced before its last write",
       {"fsync(3</w/gy1/a.pk>) = 0", "write(3</w/gy1/a.pk>, \"x\", 1) = 1", publish,
        "fsync(4</t/d>) = 0"},
       "published /t/d/a.pk from /w/gy1/a.pk without syncing its data\n"},
      {"directory synced after the result",
       {"fsync(3</w/gy1/a.pk>) = 0", publish,
        "write(1</dev/pts/0>, \"/t/d/a.pk\", 9) = 9", "fsync(4</t/d>) = 0"},
       "new name /t/d/a.pk: /t/d not synced before success\n"},
      {"append not synced",
       {"write(5</t/ls-R>, \"./:\\nx\\n\", 6) = 6", "exit_group(0) = ?"},
       "append to /t/ls-R: /t/ls-R not synced before success\n"},
      {"new directory's parent not synced",
       {"mkdirat(4</t/d>, \"e\", 0755) = 0", "fsync(4</t>) = 0"},
       "new directory /t/d/e: /t/d not synced before success\n"},
      {"an unnamed file synced, named, renamed",
       {"fsync(6</t/#12>) = 0",
        "linkat(6</t/#12>, \"\", 4</t>, \".glyfo-abcdefghij\", "
        "AT_EMPTY_PATH) = 0",
        "renameat(4</t>, \".glyfo-abcdefghij\", 4</t>, \"ls-R\") = 0",
        "fsync(4</t>) = 0"},
       ""},
  };
  for (const Case& c : cases) {
    int checked = 0;
    EXPECT_EQ(CheckOrder(c.lines, trees, "/w", &checked), c.problems) << c.what;
  }
}

}  // namespace
}  // namespace glyfo::test
