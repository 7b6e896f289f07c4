// Names of ours in shared directories, and what runs that died left behind:
// temporary files in the trees and work directories in the temporary
// directory. A run marks what it makes with a lock that lives as long as the
// run, so a later run can tell a dead run's leftovers from a live run's work.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "fs/fd.h"

namespace glyfo {

// Whether `name` is a temporary name of ours: ".glyfo-" and ten characters
// from [a-z0-9]. No other program makes such names, so a listing may leave
// them out and a clean-up may remove them.
bool IsOwnTemporaryName(std::string_view name);
// A fresh temporary name of ours.
std::string NewTemporaryName();

// Marks the open file `fd` as a live run's: a write lock on its open file
// description, which goes when the last descriptor of it closes, that is at
// the latest when this process dies. `fd` must be open for writing.
void MarkLive(int fd);
// Whether the open file `fd` is marked by a live run: its lock is held
// through another open file description. False when it can be taken (the
// run that marked it is gone, or it was never marked).
bool HeldByLiveRun(int fd);

// Creates a new file under a fresh temporary name of ours in `dir_fd`
// (exclusively, never through a link) with `mode`, marked live. `*name`
// receives the name. Invalid Fd with errno set on failure.
Fd MakeOwnTemporary(int dir_fd, mode_t mode, std::string* name);
// Gives the unnamed file `fd` (O_TMPFILE) a fresh temporary name of ours in
// `dir_fd`, marking it live first. 0, or the errno of the failure.
int NameUnnamedFile(int fd, int dir_fd, std::string* name);

// A temporary of ours under a name in a shared directory. While it has a
// name, the name is registered with the run's temporaries, so that nothing
// ends the run with it left behind; it is removed when the object goes away
// unless it took another name meanwhile (Forget).
class NamedTemporary {
 public:
  // `dir_fd` (kept open by the caller) is the directory, `label` its path.
  NamedTemporary(int dir_fd, const std::string& label) : dir_fd_(dir_fd), label_(label) {}
  ~NamedTemporary() { Remove(); }
  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  // Takes charge of the temporary `name`.
  void Adopt(const std::string& name);
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  // The file went under another name: nothing left to remove.
  void Forget();
  // Removes the name now.
  void Remove();

 private:
  int dir_fd_;
  std::string label_;
  std::string name_;
  std::string tracked_;  // the absolute path registered for the name
};

// Removes from `dir_fd` the temporaries of ours whose runs are gone: regular
// files under our names that are not marked live, never through a link and
// only those this user may open for writing. Returns how many went.
int RemoveAbandonedTemporaries(int dir_fd);
// Removes the temporary `name` of `dir_fd` when it is one of ours left by a
// dead run; true when it went.
bool RemoveIfAbandoned(int dir_fd, const char* name);

// Removes up to `limit` work directories ("gy" and six characters) that dead
// runs of this user left in `tmpdir`; `own` (a name there) is never looked
// at. A work directory is dead when its capture file is not marked live,
// or, without one, when it has not changed for a minute (a run that died in
// its set-up or while its work directory was being removed). Directories are
// opened without following links and only the running user's are touched.
// Returns how many went.
int RemoveDeadWorkDirectories(const std::string& tmpdir, const std::string& own,
                              int limit);

}  // namespace glyfo
