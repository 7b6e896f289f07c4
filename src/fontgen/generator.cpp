// Child commands of the generators, the generator-failure rule and the
// installation of finished files.
#include "fontgen/generator.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "base/kpse.h"
#include "base/paths.h"
#include "child/command.h"
#include "fontgen/fontgen.h"
#include "fs/dirstack.h"
#include "fs/fd.h"
#include "fs/filetest.h"
#include "fs/move.h"
#include "fs/temp_file.h"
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
  int status = RunCommand(gftopk.argv);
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

bool GeneratorFailed(int status, const std::string& command_text) {
  if (status == -1) {
    std::perror("mf");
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

ExistingFile UseExistingFile(const std::string& target, const std::string& dest_dir,
                             const std::string& name) {
  if (!TestFile('r', target)) return ExistingFile::kAbsent;
  // A directory from a search or a setting may hold doubled separators;
  // the path is shown as a fresh installation shows it.
  std::string path = target;
  NormalizeSlashes(path);
  std::fprintf(stderr, "%s: %s already exists.\n", progname.c_str(), path.c_str());
  if (!WriteResult(path) || !UpdateDatabase(dest_dir, name)) return ExistingFile::kFailed;
  return ExistingFile::kUsed;
}

bool MakeDestination(const std::string& dest_dir) {
  std::string dir = dest_dir;
  MakeDirs(dir);
  if (!TestFile('d', dir)) {
    std::fprintf(stderr, "%s: glyfodir %s failed.\n", progname.c_str(), dest_dir.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> InstallFile(const std::string& work_file,
                                       const std::string& dest_dir,
                                       const std::string& final_name,
                                       const std::string& temp_prefix) {
  // The temporary name is created exclusively, so that no other file (or a
  // link planted under a guessed name) can be written through.
  std::string tmp = ConcatPaths(dest_dir, temp_prefix + "XXXXXX");
  Fd fd(MakeTempFile(tmp, 0600));
  if (!fd.valid()) {
    std::perror(tmp.c_str());
    return std::nullopt;
  }
  fd.Close();
  TempFileGuard guard(tmp);
  if (!MoveFile(work_file, tmp)) return std::nullopt;

  pushd(dest_dir);
  std::string tmp_name = BaseName(tmp);
  InheritMode(tmp_name, ".", 0644);
  CheckInterrupt();
  RenameResult renamed = RenameNoReplace(tmp_name, final_name);
  if (renamed == RenameResult::kFailed) {
    std::perror(ConcatPaths(dest_dir, final_name).c_str());
    return std::nullopt;
  }
  // A file that another run installed first stays; ours goes.
  if (renamed == RenameResult::kNameTaken) unlink(tmp_name.c_str());
  guard.Commit();
  if (!UpdateDatabase(dest_dir, final_name)) return std::nullopt;
  popd();
  return ConcatPaths(dest_dir, final_name);
}

}  // namespace glyfo
