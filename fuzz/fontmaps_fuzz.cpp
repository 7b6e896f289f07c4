// Fuzzes the Fontname map reader. Input: the font name, then the contents of
// special.map, supplier.map and typeface.map, separated by 0xff bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "naming/naming.h"
#include "settings/variables.h"

using glyfo::fuzz::Require;

namespace {

// Three in-memory files for special.map, supplier.map and typeface.map, in that order. They are
// created once in LLVMFuzzerInitialize and refilled by every input.
glyfo::fuzz::MemFile* maps[3];

// True when a value holds a blank, a tab, a newline or a double quote, any of which would make it
// more than one field.
bool HasSeparator(const std::string& field) {
  return field.find_first_of(" \t\n\"") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  glyfo::fuzz::InitProgram();
  for (auto& map : maps) map = new glyfo::fuzz::MemFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts =
      glyfo::fuzz::Split(glyfo::fuzz::AsText(data, size), '\xff', 4);
  // Fewer than three 0xff bytes leave parts missing; padding to four gives those maps empty
  // content instead of an out-of-range index.
  parts.resize(4);
  for (int i = 0; i < 3; ++i) maps[i]->Set(parts[i + 1]);
  glyfo::SetVal("NAME", parts[0]);
  glyfo::SetVal("SPECIALMAP", maps[0]->path());
  glyfo::SetVal("SUPPLIERMAP", maps[1]->path());
  glyfo::SetVal("TYPEFACEMAP", maps[2]->path());
  // These are cleared first so that a value left by an earlier input cannot pass for one read from
  // these maps.
  glyfo::SetVal("SUPPLIER", "");
  glyfo::SetVal("TYPEFACE", "");

  glyfo::ReadFontMaps();
  std::string supplier = glyfo::ValueOf("SUPPLIER");
  std::string typeface = glyfo::ValueOf("TYPEFACE");
  Require(!HasSeparator(supplier), "a supplier is one field", supplier);
  Require(!HasSeparator(typeface), "a typeface is one field", typeface);
  Require(supplier.empty() || parts[1].find(supplier) != std::string::npos ||
              parts[2].find(supplier) != std::string::npos,
          "a supplier comes from a map", supplier);
  Require(typeface.empty() || parts[1].find(typeface) != std::string::npos ||
              parts[3].find(typeface) != std::string::npos,
          "a typeface comes from a map", typeface);
  return 0;
}
