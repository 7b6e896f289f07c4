// pkview: prints the glyphs of a PK font file as pictures in the terminal.
#include <cstdio>
#include <set>
#include <string>

#include "pkfile.h"

namespace {

int Usage() {
  std::fputs(
      "Usage: pkview FILE.pk [CHARS...]\n"
      "Print each glyph of the PK font FILE.pk as rows of '#' (black) and '.'\n"
      "(white). With CHARS, only the glyphs of the characters given.\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  pkview::PkFont font;
  std::string error;
  if (!pkview::ReadPkFile(argv[1], &font, &error)) {
    std::fprintf(stderr, "pkview: %s\n", error.c_str());
    return 1;
  }
  std::set<uint32_t> wanted;
  for (int i = 2; i < argc; ++i) {
    // Every byte of each later argument becomes a wanted code, taken as unsigned so bytes above
    // 127 give 128 to 255; "AB" wants 65 and 66, and no CHARS leaves the set empty, which prints
    // all glyphs.
    for (const char* c = argv[i]; *c; ++c) wanted.insert(static_cast<unsigned char>(*c));
  }
  // The design size is points times 2^20, so 10 << 20 prints as 10.00pt.
  std::printf("%s: %zu glyphs, %d dpi, design size %.2fpt\n", argv[1], font.glyphs.size(),
              pkview::Resolution(font), font.design_size / 1048576.0);
  for (const pkview::PkGlyph& glyph : font.glyphs) {
    if (!wanted.empty() && !wanted.count(glyph.code)) continue;
    // RenderGlyph's text ends in a newline, so the leading newline leaves one blank line between
    // glyphs.
    std::printf("\n%s", pkview::RenderGlyph(glyph).c_str());
  }
  return 0;
}
