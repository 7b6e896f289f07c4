// Child commands of the generators, the generator-failure rule and the
// installation of finished files.
#include "fontgen/generator.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "base/ascii.h"
#include "base/kpse.h"
#include "base/paths.h"
#include "child/command.h"
#include "child/no_databases.h"
#include "fontgen/fontcheck.h"
#include "fontgen/fontgen.h"
#include "fs/belowroot.h"
#include "fs/fd.h"
#include "fs/filetest.h"
#include "fs/move.h"
#include "fs/publish.h"
#include "fs/sync.h"
#include "lsr/database.h"
#include "process/progname.h"
#include "process/result.h"
#include "process/signals.h"
#include "settings/expand.h"
#include "settings/variables.h"

namespace glyfo {

ChildCommand MetafontCommand(const std::string& mode, const std::string& mag,
                             const std::string& name) {
  std::string input =
      "\\mode:=" + mode + "; mag:=" + mag + "; nonstopmode; input " + name;
  return {{"mf", input}, "mf \"" + input + "\""};
}

bool IsMetafontModeName(const std::string& mode) {
  for (char c : mode) {
    if (!IsAsciiAlpha(c) && c != '_') return false;
  }
  return true;
}

bool IsMagnification(const std::string& mag) {
  constexpr std::string_view kSigns = " .+-*/()\\";
  if (mag.empty()) return false;
  size_t i = 0;
  while (i < mag.size()) {
    size_t word = i;
    while (i < mag.size() && IsAsciiAlpha(mag[i])) ++i;
    if (i > word) {
      if (mag.compare(word, i - word, "magstep") != 0) return false;
    } else if (IsAsciiDigit(mag[i]) || kSigns.find(mag[i]) != kSigns.npos) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

bool CheckMetafontValues(const std::string& mode, const std::string& mag) {
  const char* what = nullptr;
  const std::string* value = nullptr;
  if (!IsMetafontModeName(mode)) {
    what = "mode";
    value = &mode;
  } else if (!IsMagnification(mag)) {
    what = "magnification";
    value = &mag;
  } else {
    return true;
  }
  std::fprintf(stderr, "%s: invalid %s `%s'.\n", progname.c_str(), what, value->c_str());
  return false;
}

ChildCommand TemplateCommand(const std::string& words) {
  ChildCommand command;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    if (end > start) command.argv.push_back(Expand(words.substr(start, end - start)));
    start = end + 1;
  }
  command.text = CommandText(command.argv);
  return command;
}

ChildCommand GfToPkCommand(const std::string& gf_name, const std::string& pk_name) {
  ChildCommand gftopk = {{"gftopk", "./" + gf_name, pk_name}, ""};
  gftopk.text = CommandText(gftopk.argv);
  return gftopk;
}

int RunGfToPk(const ChildCommand& gftopk) {
  // Both of its files are named by path: gftopk searches for nothing.
  int status = RunWithoutDatabases(gftopk.argv);
  if (status == -1) std::perror("gftopk");
  return status;
}

int RunShown(const ChildCommand& command) {
  std::fprintf(stderr, "%s: Running %s\n", progname.c_str(), command.text.c_str());
  return RunCommand(command.argv);
}

int StrangePathsOnly(const std::string& log_path) {
  std::ifstream log(log_path);
  if (!log) {
    std::fprintf(stderr, "%s: warning: can't open log file %s.\n", progname.c_str(),
                 log_path.c_str());
    return 0;
  }
  int result = 0;
  std::string line;
  while (std::getline(log, line)) {
    if (line.empty() || line[0] != '!') continue;
    if (line.compare(0, 14, "! Strange path") != 0) return 0;
    result = 1;
  }
  return result;
}

bool GeneratorFailed(int status, const ChildCommand& command) {
  const std::string& command_text = command.text;
  if (status == -1) {
    std::perror(command.argv.empty() ? "" : command.argv[0].c_str());
    return true;
  }
  std::string log = Expand("$NAME.log");
  if (StrangePathsOnly(log)) {
    std::fprintf(stderr, "%s: warning: `%s' caused strange path errors.\n",
                 progname.c_str(), command_text.c_str());
    return false;
  }
  std::fprintf(stderr, "%s: `%s' failed.\n", progname.c_str(), command_text.c_str());
  struct stat status_of_log;
  if (stat(log.c_str(), &status_of_log) == 0 && status_of_log.st_size > 0) {
    MoveFile(log, ConcatPaths(ValueOf("KPSE_DOT"), log));
  }
  return true;
}

void ListResult(const std::string& dest_dir, const std::string& name,
                const std::string& path) {
  if (UpdateDatabase(dest_dir, name)) return;
  std::fprintf(stderr,
               "%s: warning: ls-R lacks the entry of %s; the next glyfolsr adds it.\n",
               progname.c_str(), path.c_str());
}

ExistingFile UseExistingFile(const std::string& target, const std::string& dest_dir,
                             const std::string& name, FontKind kind) {
  if (!TestFile('r', target)) return ExistingFile::kAbsent;
  // A directory from a search or a setting may hold doubled separators;
  // the path is shown as a fresh installation shows it.
  std::string path = target;
  NormalizeSlashes(path);
  if (!IsWholeFont(target, kind)) {
    ReportDamaged(path);
    return ExistingFile::kDamaged;
  }
  std::fprintf(stderr, "%s: %s already exists.\n", progname.c_str(), path.c_str());
  if (!WriteResult(path)) return ExistingFile::kFailed;
  ListResult(dest_dir, name, path);
  return ExistingFile::kUsed;
}

void ReportDamaged(const std::string& path) {
  std::fprintf(stderr, "%s: %s is damaged; making it anew.\n", progname.c_str(),
               path.c_str());
}

namespace {

// `dest_dir` moved from the variable-fonts directory to the start directory,
// keeping the levels below the root; "" when `dest_dir` does not lie below
// the variable-fonts directory.
std::string BelowStartDirectory(const std::string& dest_dir) {
  std::string vartexfonts = Expand("$GY_VARTEXFONTS");
  RootedPath where = SplitAtRoot(dest_dir, {vartexfonts});
  RootedPath top = SplitAtRoot(vartexfonts, {vartexfonts});  // its spelling as a root
  std::string start = ValueOf("KPSE_DOT");
  if (start.empty() || vartexfonts.empty() || where.root != top.root) return "";
  std::string moved = start;
  for (const std::string& component : where.below) moved = ConcatPaths(moved, component);
  return moved;
}

// Opens (making it) `dest_dir` and checks that files can be made there.
Fd OpenWritableDestination(const std::string& dest_dir, std::string* failed_at) {
  Fd dir = OpenDestinationDir(dest_dir, true, failed_at);
  if (dir.valid() && faccessat(dir.get(), ".", W_OK, AT_EACCESS) != 0) {
    *failed_at = dest_dir;
    return Fd();
  }
  return dir;
}

}  // namespace

std::optional<std::string> MakeDestination(const std::string& dest_dir,
                                           bool may_fall_back) {
  if (kpse::Debug(512)) {
    std::string shown = dest_dir;
    NormalizeSlashes(shown);
    std::fprintf(stderr, "Creating directory: %s\n", shown.c_str());
  }
  std::string failed_at;
  std::string tried = dest_dir;  // the directory the messages name
  Fd dir = OpenWritableDestination(dest_dir, &failed_at);
  if (!dir.valid() && may_fall_back && errno != ELOOP) {
    // A variable-fonts directory that can't be made or written (a read-only
    // cache, a home directory a build sandbox doesn't let us have): the font
    // goes below the start directory, as for any unwritable root; the
    // caller takes its path from the result line. A refused link (ELOOP)
    // is never passed over this way.
    std::string fallback = BelowStartDirectory(dest_dir);
    if (!fallback.empty()) {
      std::fprintf(stderr, "%s: warning: can't use %s: %s; using the start directory.\n",
                   progname.c_str(), failed_at.c_str(), std::strerror(errno));
      dir = OpenWritableDestination(fallback, &failed_at);
      if (dir.valid()) return fallback;
      tried = fallback;
    }
  }
  if (!dir.valid()) {
    // A link planted by another user below the root lands here too: the
    // run stops rather than create anything where the link points.
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), failed_at.c_str(),
                 std::strerror(errno));
    std::fprintf(stderr, "%s: glyfodir %s failed.\n", progname.c_str(), tried.c_str());
    return std::nullopt;
  }
  return dest_dir;
}

Fd OpenInstallDirectory(const std::string& dest_dir) {
  std::string failed_at;
  Fd dir = OpenDestinationDir(dest_dir, false, &failed_at);
  // A failed run elsewhere may have removed the directory it made and we
  // found: it is made again, once.
  if (!dir.valid() && errno == ENOENT)
    dir = OpenDestinationDir(dest_dir, true, &failed_at);
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), failed_at.c_str(),
                 std::strerror(errno));
  }
  return dir;
}

mode_t InstalledMode(int dir_fd) {
  struct stat status;
  return fstat(dir_fd, &status) == 0 ? (status.st_mode & 0644) : 0644;
}

namespace {

// Publishes the work file in the open destination `dir`. A name taken by a
// damaged font is taken over; on a file system that can't take a name
// without a chance of replacing, the tree's lock is held for the step.
Published PublishInto(const std::string& work_file, int dir, const std::string& dest_dir,
                      const std::string& final_name, FontKind kind, bool replace,
                      DirectorySyncs* syncs) {
  mode_t mode = InstalledMode(dir);
  PublishMode how = replace ? PublishMode::kReplace : PublishMode::kNeverReplace;
  Published result = PublishFile(work_file, dir, dest_dir, final_name, mode, how, syncs);
  std::string target = ConcatPaths(dest_dir, final_name);
  if (result == Published::kNoSafeStep) {
    // Every run of ours installs under this lock there, so a name found free
    // stays free until our rename.
    bool failed = false;
    Fd lock = LockTreeOf(dest_dir, &failed);
    if (failed) return Published::kFailed;
    if (!lock.valid()) {
      std::fprintf(stderr, "%s: %s: this file system offers no safe install.\n",
                   progname.c_str(), target.c_str());
      return Published::kFailed;
    }
    result = PublishFile(work_file, dir, dest_dir, final_name, mode,
                         PublishMode::kCheckedRename, syncs);
  }
  if (result == Published::kNameTaken && !IsWholeFont(target, kind)) {
    // What another run or tool left under the name is not a whole font.
    ReportDamaged(target);
    result = PublishFile(work_file, dir, dest_dir, final_name, mode,
                         PublishMode::kReplace, syncs);
  }
  return result;
}

}  // namespace

std::optional<std::string> InstallFile(const std::string& work_file,
                                       const std::string& dest_dir,
                                       const std::string& final_name, FontKind kind,
                                       bool replace) {
  Fd dir = OpenInstallDirectory(dest_dir);
  if (!dir.valid()) return std::nullopt;
  CheckInterrupt();
  DirectorySyncs syncs;
  Published result =
      PublishInto(work_file, dir.get(), dest_dir, final_name, kind, replace, &syncs);
  if (result == Published::kFailed) return std::nullopt;
  ForgetCreatedDirectories();
  // The new name is on disk before the database lists it and the path is
  // reported. A file another run installed first stays; ours goes with the
  // work directory.
  if (!syncs.SyncAll()) return std::nullopt;
  std::string path = ConcatPaths(dest_dir, final_name);
  ListResult(dest_dir, final_name, path);
  return path;
}

}  // namespace glyfo
