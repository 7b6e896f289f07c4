// Reading PK bitmap font files: the preamble and every character's raster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkview {

// One character of a PK file. `rows` holds `height` strings of `width`
// characters each, '#' for a black pixel and '.' for a white one, top row first.
struct PkGlyph {
  uint32_t code = 0;       // character code
  uint32_t tfm_width = 0;  // width in design-size units times 2^20 (fix_word)
  int32_t dx = 0;          // horizontal escapement in pixels, rounded
  int32_t width = 0;       // raster width in pixels
  int32_t height = 0;      // raster height in pixels
  int32_t hoff = 0;        // pixels from the raster's left column to the reference point
  int32_t voff = 0;        // pixels from the raster's top row to the baseline
  std::vector<std::string> rows;
};

struct PkFont {
  std::string comment;
  uint32_t design_size = 0;  // fix_word, points times 2^20
  uint32_t checksum = 0;
  uint32_t hppp = 0;  // horizontal pixels per point times 2^16
  uint32_t vppp = 0;
  std::vector<PkGlyph> glyphs;  // in file order
};

// Decodes the bytes of a PK file into `font`. Returns true on success; on a
// malformed or truncated file returns false and puts a one-line reason into
// `error` (the file offset is part of it). Never reads beyond `data`.
bool DecodePk(const std::string& data, PkFont* font, std::string* error);

// Reads and decodes the file at `path`; false with a reason in `error` when
// the file cannot be read or is not a valid PK file.
bool ReadPkFile(const std::string& path, PkFont* font, std::string* error);

// The resolution the font was made for, in dots per inch, rounded.
int Resolution(const PkFont& font);

// A picture of one glyph: a heading line with its code, size and offsets,
// then its rows, each followed by a newline.
std::string RenderGlyph(const PkGlyph& glyph);

}  // namespace pkview
