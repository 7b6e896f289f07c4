// The naming feature words of GY_FEATURES turned into variable settings.
#include <cstdio>

#include "base/kpse.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "settings/features.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// Reads `text` as a decimal integer the way atoi does (leading blanks, an
// optional sign, digits; anything else ends the number) and tells whether it
// is nonzero. Never overflows: only whether a nonzero digit comes matters.
bool ReadsAsNonzero(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (text[i] != '0') return true;
  }
  return false;
}

std::string ShownValue(const std::string& variable) {
  std::optional<std::string> value = GetVal(variable);
  return value ? *value : "(empty)";
}

void PrintMapHint() {
  std::string special_map = ValueOf("SPECIALMAP");
  if (!special_map.empty()) {
    std::fprintf(stderr, "%s: Need to update %s?\n", progname.c_str(),
                 special_map.c_str());
  } else {
    std::fprintf(stderr, "%s: $SPECIALMAP not found!\n", progname.c_str());
  }
}

// Names the supplier and typeface levels after the Fontname maps; an
// unmapped font gets the default levels and a warning.
void ApplyFontMaps() {
  SetVal("GY_NAMEPART", "$GY_SUPPLIER/$GY_TYPEFACE");
  SetVal("GY_PKDESTREL", "pk/$GY_MODE/$GY_NAMEPART");
  SetVal("GY_TFMDESTREL", "tfm/$GY_NAMEPART");
  SetVal("GY_MFDESTREL", "source/$GY_NAMEPART");
  SetVal("SPECIALMAP", kpse::FindFile("special.map", kpse::Format::kFontmap));
  SetVal("TYPEFACEMAP", kpse::FindFile("typeface.map", kpse::Format::kFontmap));
  SetVal("SUPPLIERMAP", kpse::FindFile("supplier.map", kpse::Format::kFontmap));
  ReadFontMaps();

  if (ValueOf("SUPPLIER").empty()) {
    std::fprintf(stderr, "%s: Could not map source abbreviation %s for %s.\n",
                 progname.c_str(), ShownValue("s_abbrev").c_str(),
                 ValueOf("NAME").c_str());
    PrintMapHint();
    SetVal("GY_SUPPLIER", ValueOf("GY_DEFAULT_SUPPLIER"));
    SetVal("GY_TYPEFACE", ValueOf("GY_DEFAULT_TYPEFACE"));
    return;
  }
  SetVal("GY_SUPPLIER", ValueOf("SUPPLIER"));
  if (ValueOf("TYPEFACE").empty()) {
    std::fprintf(stderr, "%s: Could not map typeface abbreviation %s for %s.\n",
                 progname.c_str(), ShownValue("t_abbrev").c_str(),
                 ValueOf("NAME").c_str());
    PrintMapHint();
    SetVal("GY_TYPEFACE", ValueOf("GY_DEFAULT_TYPEFACE"));
  } else {
    SetVal("GY_TYPEFACE", ValueOf("TYPEFACE"));
  }
}

}  // namespace

void ApplyNamingFeatures() {
  if (HasFeature("dosnames")) SetVal("GY_PKBASE", "dpi$DPI/${NAME}.pk");
  if (HasFeature("nomode")) SetVal("MODE", "");

  // The remaining words act only where the installation has glyfonam.opt;
  // its contents are never read.
  if (kpse::FindFile("glyfonam.opt", kpse::Format::kWeb2c).empty()) return;
  if (HasFeature("fontmaps")) ApplyFontMaps();
  if (HasFeature("stripsupplier")) SetVal("GY_SUPPLIER", "");
  if (HasFeature("striptypeface")) SetVal("GY_TYPEFACE", "");
  if (HasFeature("varfonts")) {
    std::string use = ValueOf("USE_VARTEXFONTS");
    if (use.empty() || ReadsAsNonzero(use)) SetVal("USE_VARTEXFONTS", "1");
  }
}

}  // namespace glyfo
