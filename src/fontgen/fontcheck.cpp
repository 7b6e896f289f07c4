// Structural checks of PK and TFM files.
#include "fontgen/fontcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fs/fd.h"

namespace glyfo {

namespace {

// PK command bytes; anything below 240 starts a character packet.
constexpr unsigned kXxx1 = 240, kYyy = 244, kPost = 245, kNoOp = 246, kPre = 247;
constexpr unsigned kPkId = 89;
// No font file comes near this; a larger one is not read whole.
constexpr off_t kLargestFont = off_t{64} << 20;

// A cursor over the bytes that refuses to run past the end.
class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Reads an n-byte big-endian number.
  bool Read(int n, uint64_t* out) {
    if (bytes_.size() - pos_ < static_cast<size_t>(n)) return false;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes_[pos_++]);
    *out = value;
    return true;
  }
  bool Skip(uint64_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

// Skips one character packet whose flag byte `flag` was read: the packet
// length counts the bytes that follow the character code.
bool SkipCharacter(Cursor& in, uint64_t flag) {
  uint64_t length = 0, code = 0;
  const uint64_t form = flag & 7;
  if (form == 7) {
    if (!in.Read(4, &length) || !in.Read(4, &code)) return false;
  } else if (form > 3) {
    if (!in.Read(2, &length) || !in.Read(1, &code)) return false;
    length += (flag & 3) << 16;
  } else {
    if (!in.Read(1, &length) || !in.Read(1, &code)) return false;
    length += (flag & 3) << 8;
  }
  return in.Skip(length);
}

// Reads the file's bytes; a read error leaves them short, which no check
// takes for a whole font.
void ReadAll(int fd, off_t size, std::string* bytes) {
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
}

}  // namespace

bool IsWholePk(const std::string& bytes) {
  Cursor in(bytes);
  uint64_t byte = 0, id = 0, comment = 0;
  if (!in.Read(1, &byte) || byte != kPre || !in.Read(1, &id) || id != kPkId ||
      !in.Read(1, &comment) || !in.Skip(comment + 16))
    return false;
  for (;;) {
    if (!in.Read(1, &byte)) return false;  // cut before the postamble
    if (byte < kXxx1) {
      if (!SkipCharacter(in, byte)) return false;
    } else if (byte < kYyy) {
      uint64_t length = 0;
      if (!in.Read(static_cast<int>(byte - kXxx1 + 1), &length) || !in.Skip(length))
        return false;
    } else if (byte == kYyy) {
      if (!in.Skip(4)) return false;
    } else if (byte == kPost) {
      break;
    } else if (byte != kNoOp) {
      return false;  // a second preamble or an undefined command
    }
  }
  while (in.Read(1, &byte)) {
    if (byte != kNoOp) return false;
  }
  return true;
}

bool IsWholeTfm(const std::string& bytes) {
  Cursor in(bytes);
  uint64_t word[12];
  for (uint64_t& w : word) {
    if (!in.Read(2, &w)) return false;
  }
  const uint64_t lf = word[0], lh = word[1], bc = word[2], ec = word[3];
  if (lf * 4 != bytes.size() || lh < 2 || ec > 255 || bc > ec + 1) return false;
  uint64_t parts = 6 + lh + (ec + 1 - bc);
  for (int i = 4; i < 12; ++i) parts += word[i];
  return parts == lf;
}

bool IsWholeFont(const std::string& path, FontKind kind) {
  if (kind == FontKind::kOther) return true;
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > kLargestFont)
    return true;
  std::string bytes;
  ReadAll(fd.get(), status.st_size, &bytes);
  return kind == FontKind::kPk ? IsWholePk(bytes) : IsWholeTfm(bytes);
}

}  // namespace glyfo
