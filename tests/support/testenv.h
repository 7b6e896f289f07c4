// Test helpers: temporary directories, running the built binary, and a
// hermetic texmf installation laid out in a fresh temporary directory.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/launcher.h"
#include "support/requirements.h"

namespace glyfo::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// File helpers; each fails the running test on error.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);                       // lstat succeeds
void MakeDir(const std::string& path);                      // with parents
std::vector<std::string> ListDir(const std::string& path);  // sorted names
mode_t ModeOf(const std::string& path);          // permission bits incl. sticky
void RemoveAllForTest(const std::string& path);  // rm -rf

// The path of the built program, the fixtures and the source tree (the
// tools' and fonts' folders: support/requirements.h).
std::string GlyfoBinary();
std::string FixturesDir();
std::string SourceDir();

// A complete texmf installation in a temporary directory:
//   root/texmf-dist     TEXMFMAIN (a system tree: SYSTEXMF)
//   root/texmf-local    TEXMFLOCAL
//   root/texmf-var/fonts VARTEXFONTS
//   root/web2c/texmf.cnf reached through TEXMFCNF
//   root/bin            the nine command names as links to the built glyfo
//   root/home           the start directory of commands (cwd)
//   root/tmp            TMPDIR of commands
// Every tree starts with a valid ls-R.
class Installation {
 public:
  Installation();
  const std::string& root() const { return dir_.path(); }
  std::string dist() const { return root() + "/texmf-dist"; }
  std::string local() const { return root() + "/texmf-local"; }
  std::string vartexfonts() const { return root() + "/texmf-var/fonts"; }
  std::string bin() const { return root() + "/bin"; }
  std::string home() const { return root() + "/home"; }
  std::string tmp() const { return root() + "/tmp"; }
  std::string cnf() const { return root() + "/web2c/texmf.cnf"; }

  // Extra lines appended to texmf.cnf (before any command runs).
  void AddCnf(const std::string& lines);
  // Writes glyfo.cnf into texmf-dist/web2c and lists it in its ls-R.
  void WriteGlyfoCnf(const std::string& content);
  // Rebuilds every ls-R with a plain listing of our own (not with glyfo).
  void RefreshDatabases();
  // The environment commands run with: TEXMFCNF, PATH (bin, tools first),
  // TMPDIR, no TEXMFMAIN/GY_ variables from outside.
  std::map<std::string, std::string> Env() const;
  // Runs a command by name (e.g. "glyfopk") from home() with Env() plus `env`.
  RunResult Command(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env = {},
                    LaunchOptions options = {}) const;
  // Work directories (gy*) left in tmp().
  std::vector<std::string> LeftoverWorkDirs() const;

 private:
  TempDir dir_;
};

}  // namespace glyfo::test
