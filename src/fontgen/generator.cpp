// Child commands of the generators, the generator-failure rule and the
// installation of finished files.
#include "fontgen/generator.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "driver/program.h"
#include "driver/setup.h"
#include "driver/terminate.h"
#include "fileutil/filetest.h"
#include "fileutil/move.h"
#include "fontgen/fontgen.h"
#include "lsr/database.h"
#include "stackenv/command.h"
#include "stackenv/stackenv.h"
#include "variables/expand.h"
#include "variables/kpse.h"
#include "variables/paths.h"
#include "variables/variables.h"

namespace glyfo {

ChildCommand MetafontCommand(const std::string& mode, const std::string& mag,
                             const std::string& name) {
  std::string input =
      "\\mode:=" + mode + "; mag:=" + mag + "; nonstopmode; input " + name;
  return {{"mf", input}, "mf \"" + input + "\""};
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

int RunShown(const ChildCommand& command) {
  std::fprintf(stderr, "%s: Running %s\n", progname.c_str(), command.text.c_str());
  return RunCommand(command.argv);
}

NoDatabasesForChildren::NoDatabasesForChildren() {
  const char* value = std::getenv("TEXMFDBS");
  was_set_ = value != nullptr;
  if (was_set_) saved_ = value;
  setenv("TEXMFDBS", kpse::NoDatabases(), 1);
}

NoDatabasesForChildren::~NoDatabasesForChildren() {
  if (was_set_) {
    setenv("TEXMFDBS", saved_.c_str(), 1);
  } else {
    unsetenv("TEXMFDBS");
  }
}

int RunWithoutDatabases(const std::vector<std::string>& argv) {
  NoDatabasesForChildren no_databases;
  return RunCommand(argv);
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

void GeneratorFailed(int status, const std::string& command_text) {
  if (status == -1) {
    std::perror("mf");
    Terminate(1);
  }
  std::string log = Expand("$NAME.log");
  if (StrangePathsOnly(log)) {
    std::fprintf(stderr, "%s: warning: `%s' caused strange path errors.\n",
                 progname.c_str(), command_text.c_str());
    return;
  }
  std::fprintf(stderr, "%s: `%s' failed.\n", progname.c_str(), command_text.c_str());
  struct stat status_of_log;
  if (stat(log.c_str(), &status_of_log) == 0 && status_of_log.st_size > 0) {
    MoveFile(log, ConcatPaths(ValueOf("KPSE_DOT"), log));
  }
  Terminate(1);
}

bool UseExistingFile(const std::string& target, const std::string& dest_dir,
                     const std::string& name) {
  if (!TestFile('r', target)) return false;
  std::fprintf(stderr, "%s: %s already exists.\n", progname.c_str(), target.c_str());
  WriteResult(target);
  UpdateDatabase(dest_dir, name);
  return true;
}

void MakeDestination(const std::string& dest_dir) {
  std::string dir = dest_dir;
  MakeDirs(dir);
  if (!TestFile('d', dir)) {
    std::fprintf(stderr, "%s: glyfodir %s failed.\n", progname.c_str(), dest_dir.c_str());
    Terminate(1);
  }
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  std::string absolute = cwd != nullptr ? ConcatPaths(cwd, path) : path;
  free(cwd);
  return absolute;
}

namespace {

// Renames `from` to `to` in the current directory unless `to` exists.
// 1 when renamed, 0 when `to` was there first, -1 on failure (errno set).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 1;
  if (errno == EEXIST) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link fails just as
  // atomically when the name is taken.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 1;
  }
  return errno == EEXIST ? 0 : -1;
}

}  // namespace

std::string InstallFile(const std::string& work_file, const std::string& dest_dir,
                        const std::string& final_name, const std::string& temp_prefix) {
  // The temporary name is created exclusively, so that no other file (or a
  // link planted under a guessed name) can be written through.
  std::string tmp = ConcatPaths(dest_dir, temp_prefix + "XXXXXX");
  int fd = MakeTempFile(tmp, 0600);
  if (fd < 0) {
    std::perror(tmp.c_str());
    Terminate(1);
  }
  close(fd);
  std::string tmp_absolute = AbsolutePath(tmp);
  TrackTempFile(tmp_absolute);
  if (!MoveFile(work_file, tmp)) Terminate(1);

  pushd(dest_dir);
  std::string tmp_name = BaseName(tmp);
  InheritMode(tmp_name, ".", 0644);
  CheckInterrupt();
  int renamed = RenameNoReplace(tmp_name, final_name);
  if (renamed < 0) {
    std::perror(ConcatPaths(dest_dir, final_name).c_str());
    Terminate(1);
  }
  if (renamed == 0) unlink(tmp_name.c_str());
  UntrackTempFile(tmp_absolute);
  UpdateDatabase(dest_dir, final_name);
  popd();
  return ConcatPaths(dest_dir, final_name);
}

}  // namespace glyfo
