// Reading PK bitmap font files: the preamble and every character's raster.
#include "pkfile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pkview {

namespace {

// Command bytes of the PK format; anything below 240 starts a character.
constexpr int kXxx1 = 240, kYyy = 244, kPost = 245, kNoOp = 246, kPre = 247;
constexpr int kPkId = 89;
// No real font comes near this many pixels in one glyph; the bound keeps a
// corrupt header from asking for gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// A cursor over the file's bytes that refuses to run past the end.
class Bytes {
 public:
  Bytes(const std::string& data, size_t begin, size_t end)
      : data_(data), pos_(begin), end_(end) {}
  size_t pos() const { return pos_; }
  size_t left() const { return end_ - pos_; }
  bool Unsigned(int n, uint32_t* out) {
    if (left() < static_cast<size_t>(n)) return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data_[pos_++]);
    *out = v;
    return true;
  }
  bool Signed(int n, int32_t* out) {
    uint32_t v;
    if (!Unsigned(n, &v)) return false;
    if (n < 4 && (v & (uint32_t{1} << (8 * n - 1)))) v |= ~uint32_t{0} << (8 * n);
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool Skip(size_t n) {
    if (left() < n) return false;
    pos_ += n;
    return true;
  }
  // A cursor over the bytes from here up to `end`, which must not lie
  // beyond this cursor's own end.
  Bytes Until(size_t end) const { return Bytes(data_, pos_, end); }
  bool Text(size_t n, std::string* out) {
    if (left() < n) return false;
    out->assign(data_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& data_;
  size_t pos_;
  size_t end_;
};

// Reads the run-length packed raster of one character, nybble by nybble.
class Packed {
 public:
  Packed(Bytes& bytes, int dyn_f) : bytes_(bytes), dyn_f_(dyn_f) {}
  bool Nybble(uint32_t* out) {
    if (!have_low_) {
      uint32_t byte;
      if (!bytes_.Unsigned(1, &byte)) return false;
      low_ = byte & 15;
      have_low_ = true;
      *out = byte >> 4;
    } else {
      have_low_ = false;
      *out = low_;
    }
    return true;
  }
  // One packed number; a repeat count met on the way is stored in `repeat`.
  // The recursion through repeat counts is bounded: a repeat count may not
  // itself carry one.
  bool Number(uint64_t* out, uint64_t* repeat, bool allow_repeat = true) {
    uint32_t i, j;
    if (!Nybble(&i)) return false;
    if (i == 0) {
      do {
        if (!Nybble(&j)) return false;
        ++i;
      } while (j == 0);
      if (i > 8) return false;  // more than 32 bits: a corrupt raster
      uint64_t value = j;
      for (; i > 0; --i) {
        uint32_t n;
        if (!Nybble(&n)) return false;
        value = value * 16 + n;
      }
      *out = value - 15 + (13 - dyn_f_) * 16 + dyn_f_;
      return true;
    }
    if (static_cast<int>(i) <= dyn_f_) {
      *out = i;
      return true;
    }
    if (i < 14) {
      if (!Nybble(&j)) return false;
      *out = (i - dyn_f_ - 1) * 16 + j + dyn_f_ + 1;
      return true;
    }
    if (!allow_repeat) return false;
    uint64_t count = 1;
    if (i == 14 && !Number(&count, repeat, false)) return false;
    *repeat = count;
    return Number(out, repeat, false);
  }

 private:
  Bytes& bytes_;
  int dyn_f_;
  uint32_t low_ = 0;
  bool have_low_ = false;
};

std::string Where(const Bytes& bytes) {
  return " at byte " + std::to_string(bytes.pos());
}

bool DecodeBitmap(Bytes& bytes, PkGlyph* glyph) {
  uint32_t byte = 0;
  int bit = 0;
  for (auto& row : glyph->rows) {
    for (char& pixel : row) {
      if (bit == 0) {
        if (!bytes.Unsigned(1, &byte)) return false;
        bit = 8;
      }
      --bit;
      pixel = (byte >> bit) & 1 ? '#' : '.';
    }
  }
  return true;
}

bool DecodeRuns(Bytes& bytes, int dyn_f, bool black, PkGlyph* glyph, std::string* error) {
  Packed packed(bytes, dyn_f);
  const int32_t width = glyph->width;
  int32_t row = 0, column = 0;
  uint64_t repeat = 0;
  std::string current(width, '.');
  while (row < glyph->height) {
    uint64_t count;
    uint64_t new_repeat = 0;
    if (!packed.Number(&count, &new_repeat)) {
      *error = "bad or truncated run-length raster" + Where(bytes);
      return false;
    }
    if (new_repeat) repeat = new_repeat;
    while (count > 0 && row < glyph->height) {
      uint64_t piece = std::min<uint64_t>(count, width - column);
      current.replace(column, piece, piece, black ? '#' : '.');
      column += piece;
      count -= piece;
      if (column == width) {
        // A finished row goes out once plus as often as its repeat count says.
        for (uint64_t copy = 0; copy <= repeat && row < glyph->height; ++copy) {
          glyph->rows[row++] = current;
        }
        repeat = 0;
        column = 0;
      }
    }
    if (count > 0) {
      *error = "raster runs past the character's last row" + Where(bytes);
      return false;
    }
    black = !black;
  }
  return true;
}

bool DecodeCharacter(Bytes& bytes, uint32_t flag, PkGlyph* glyph, std::string* error) {
  const int dyn_f = flag >> 4;
  const bool black_first = flag & 8;
  const uint32_t form = flag & 7;
  // The packet length counts the bytes that follow the character code.
  uint32_t length = 0, code = 0;
  int32_t width = 0, height = 0;
  size_t start = 0;
  bool ok;
  if (form < 4) {  // short form: one-byte fields
    uint32_t low = 0, dx = 0, w = 0, h = 0;
    ok = bytes.Unsigned(1, &low) && bytes.Unsigned(1, &code);
    length = ((form & 3) << 8) | low;
    start = bytes.pos();
    ok = ok && bytes.Unsigned(3, &glyph->tfm_width) && bytes.Unsigned(1, &dx) &&
         bytes.Unsigned(1, &w) && bytes.Unsigned(1, &h) &&
         bytes.Signed(1, &glyph->hoff) && bytes.Signed(1, &glyph->voff);
    glyph->dx = dx;
    width = w;
    height = h;
  } else if (form < 7) {  // extended short form: two-byte fields
    uint32_t low = 0, dx = 0, w = 0, h = 0;
    ok = bytes.Unsigned(2, &low) && bytes.Unsigned(1, &code);
    length = ((form & 3) << 16) | low;
    start = bytes.pos();
    ok = ok && bytes.Unsigned(3, &glyph->tfm_width) && bytes.Unsigned(2, &dx) &&
         bytes.Unsigned(2, &w) && bytes.Unsigned(2, &h) &&
         bytes.Signed(2, &glyph->hoff) && bytes.Signed(2, &glyph->voff);
    glyph->dx = dx;
    width = w;
    height = h;
  } else {  // long form: four-byte fields, escapements scaled by 2^16
    int32_t dx = 0, dy = 0;
    ok = bytes.Unsigned(4, &length) && bytes.Unsigned(4, &code);
    start = bytes.pos();
    ok = ok && bytes.Unsigned(4, &glyph->tfm_width) && bytes.Signed(4, &dx) &&
         bytes.Signed(4, &dy) && bytes.Signed(4, &width) && bytes.Signed(4, &height) &&
         bytes.Signed(4, &glyph->hoff) && bytes.Signed(4, &glyph->voff);
    glyph->dx = static_cast<int32_t>(std::lround(dx / 65536.0));
  }
  if (!ok) {
    *error = "truncated character header" + Where(bytes);
    return false;
  }
  if (length < bytes.pos() - start || length - (bytes.pos() - start) > bytes.left()) {
    *error = "character packet length runs past the end of the file" + Where(bytes);
    return false;
  }
  if (dyn_f > 14 || width < 0 || height < 0 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) {
    *error = "impossible character header" + Where(bytes);
    return false;
  }
  glyph->code = code;
  glyph->width = width;
  glyph->height = height;
  glyph->rows.assign(height, std::string(width, '.'));
  // The raster is read from its own packet only, so a bad one cannot eat
  // the next character.
  size_t raster_end = start + length;
  Bytes packet = bytes.Until(raster_end);
  bool decoded = width == 0 || height == 0 ||
                 (dyn_f == 14 ? DecodeBitmap(packet, glyph)
                              : DecodeRuns(packet, dyn_f, black_first, glyph, error));
  if (!decoded) {
    if (error->empty()) *error = "truncated bitmap raster" + Where(packet);
    return false;
  }
  return bytes.Skip(raster_end - bytes.pos());
}

}  // namespace

bool DecodePk(const std::string& data, PkFont* font, std::string* error) {
  *font = PkFont();
  error->clear();
  Bytes bytes(data, 0, data.size());
  uint32_t command, id, comment_length;
  if (!bytes.Unsigned(1, &command) || command != kPre || !bytes.Unsigned(1, &id) ||
      id != kPkId) {
    *error = "not a PK file (no PK preamble)";
    return false;
  }
  if (!bytes.Unsigned(1, &comment_length) ||
      !bytes.Text(comment_length, &font->comment) ||
      !bytes.Unsigned(4, &font->design_size) || !bytes.Unsigned(4, &font->checksum) ||
      !bytes.Unsigned(4, &font->hppp) || !bytes.Unsigned(4, &font->vppp)) {
    *error = "truncated preamble" + Where(bytes);
    return false;
  }
  for (;;) {
    if (!bytes.Unsigned(1, &command)) {
      *error = "file ends without a postamble" + Where(bytes);
      return false;
    }
    if (command < kXxx1) {
      PkGlyph glyph;
      if (!DecodeCharacter(bytes, command, &glyph, error)) return false;
      font->glyphs.push_back(std::move(glyph));
    } else if (command < kYyy) {  // special: a length of 1 to 4 bytes, then text
      uint32_t length;
      if (!bytes.Unsigned(command - kXxx1 + 1, &length) || !bytes.Skip(length)) {
        *error = "truncated special" + Where(bytes);
        return false;
      }
    } else if (command == kYyy) {
      if (!bytes.Skip(4)) {
        *error = "truncated numeric special" + Where(bytes);
        return false;
      }
    } else if (command == kPost) {
      return true;
    } else if (command != kNoOp) {
      *error = "undefined command byte " + std::to_string(command) + Where(bytes);
      return false;
    }
  }
}

bool ReadPkFile(const std::string& path, PkFont* font, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) {
    *error = path + ": read error";
    return false;
  }
  if (!DecodePk(data.str(), font, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

int Resolution(const PkFont& font) {
  return static_cast<int>(std::lround(font.hppp / 65536.0 * 72.27));
}

std::string RenderGlyph(const PkGlyph& glyph) {
  std::string text;
  char head[160];
  std::snprintf(head, sizeof head, "char %u", glyph.code);
  text = head;
  if (glyph.code > 32 && glyph.code < 127)
    text += std::string(" '") + char(glyph.code) + "'";
  std::snprintf(head, sizeof head, ": %dx%d pixels, hoff %d, voff %d, dx %d\n",
                glyph.width, glyph.height, glyph.hoff, glyph.voff, glyph.dx);
  text += head;
  for (const std::string& row : glyph.rows) text += row + "\n";
  return text;
}

}  // namespace pkview
