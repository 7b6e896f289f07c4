// Shared set-up of the fuzz targets: a hermetic kpathsea configuration and
// in-memory files that the code under test can open by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glyfo::fuzz {

// Names the program for kpathsea and points TEXMFCNF at a texmf.cnf of our
// own in a fresh directory (removed at exit), so that look-ups never read the
// machine's installation. `extra_cnf` is appended to it; "@DIR@" in it stands
// for that directory. Call once, from LLVMFuzzerInitialize. Returns the
// directory.
std::string InitProgram(const std::string& extra_cnf = "");

// A file that lives in memory (memfd) and is reachable by a path, so that
// functions that take a file name can read fuzzer input without disk writes.
class MemFile {
 public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  // Replaces the whole content.
  void Set(const std::string& content);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The input as text.
inline std::string AsText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Splits `text` at every `separator` (at most `max_parts` parts; the last one
// keeps the rest).
std::vector<std::string> Split(const std::string& text, char separator, size_t max_parts);

// Stops the fuzzer with a message when `ok` is false: a broken property is a
// finding like a crash.
void Require(bool ok, const char* what, const std::string& detail);

}  // namespace glyfo::fuzz
