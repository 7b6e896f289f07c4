// A temporary file of ours in a shared directory, removed unless committed.
#pragma once

#include <string>

namespace glyfo {

// Registers `path` with the run's temporaries for its lifetime: the file is
// removed when the guard goes away (an early return) or when the run ends
// first (Terminate), unless Commit() said that it took its final name.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path);
  ~TempFileGuard();
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

  const std::string& path() const { return path_; }
  // The file has gone under another name (or was removed): forget it.
  void Commit();

 private:
  std::string path_;
  bool committed_ = false;
};

}  // namespace glyfo
