// Shared set-up of the fuzz targets.
#include "base/kpse.h"
#include "fuzz_support.h"
#include "settings/variables.h"
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace glyfo::fuzz {

namespace {

std::string fuzz_dir;

// The callback for nftw. With FTW_DEPTH each directory is reached after its contents, so remove
// finds it already empty.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void RemoveFuzzDir() {
  // FTW_PHYS removes symbolic links themselves rather than what they point to; 16 bounds how many
  // directory descriptors nftw keeps open.
  if (!fuzz_dir.empty()) nftw(fuzz_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string InitProgram(const std::string& extra_cnf) {
  // Later calls return the first directory and ignore their own `extra_cnf`.
  if (!fuzz_dir.empty()) return fuzz_dir;
  char dir[] = "/tmp/glyfo-fuzzXXXXXX";
  if (!mkdtemp(dir)) std::abort();
  fuzz_dir = dir;
  std::atexit(RemoveFuzzDir);
  std::string cnf = fuzz_dir + "/texmf.cnf";
  std::string text =
      "FUZZ_CNF_VALUE = from-texmf-cnf\n"
      "TEXMF = " +
      fuzz_dir +
      "\n"
      "T1FONTS = " +
      fuzz_dir +
      "\n"
      "TEXCONFIG = " +
      fuzz_dir +
      "\n"
      "TEXFONTMAPS = " +
      fuzz_dir + "\n" + ReplaceAll(extra_cnf, "@DIR@", fuzz_dir);
  if (std::FILE* file = std::fopen(cnf.c_str(), "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
  setenv("TEXMFCNF", fuzz_dir.c_str(), 1);
  // kpathsea locates the installation from the program's own path.
  char self[4096];
  // readlink does not terminate the name, so one byte is kept free for the NUL written below.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) std::abort();
  self[length] = '\0';
  kpse::SetProgramName(self);
  InitVariableTable();
  // Reading the configuration once here keeps the first input from paying
  // for it.
  kpse::CnfGet("FUZZ_CNF_VALUE");
  return fuzz_dir;
}

MemFile::MemFile() {
  // An anonymous memory file; its /proc/self/fd path lets code that only takes a file name open
  // it.
  fd_ = memfd_create("glyfo-fuzz", 0);
  if (fd_ < 0) std::abort();
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
  close(fd_);
}

void MemFile::Set(const std::string& content) {
  // Truncating first means a shorter content leaves no tail of the previous one. pwrite at
  // explicit offsets ignores the descriptor's position, and the loop covers partial writes.
  if (ftruncate(fd_, 0) != 0) std::abort();
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = pwrite(fd_, content.data() + done, content.size() - done, done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

std::vector<std::string> Split(const std::string& text, char separator,
                               size_t max_parts) {
  std::vector<std::string> parts;
  size_t start = 0;
  // One slot is kept for the remainder. Example: Split("a,b,c", ',', 2) stops after "a" and pushes
  // "b,c". The result always has at least one part, [""] for empty text.
  while (parts.size() + 1 < max_parts) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

void Require(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n  input: [%s]\n", what, detail.c_str());
  // Standard error may be closed during a run (-close_fd_mask); the
  // sanitizer's report channel stays open.
  std::string summary = std::string("property broken: ") + what;
  __sanitizer_report_error_summary(summary.c_str());
  // The abort makes libFuzzer treat the broken property like a crash and keep the input.
  std::abort();
}

}  // namespace glyfo::fuzz
