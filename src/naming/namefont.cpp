// Destination naming: where the PK, TFM and source files of a font go.
#include <string>

#include "base/grep.h"
#include "base/kpse.h"
#include "base/paths.h"
#include "fs/filetest.h"
#include "lsr/casesense.h"
#include "naming/naming.h"
#include "settings/expand.h"
#include "settings/features.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// The templates and fixed defaults that every call starts from; set with
// SetVal, so configuration can't change them.
void SetTemplates(const std::string& name) {
  SetVal("NAME", name);
  SetVal("GY_PKDESTDIR", "$GY_DESTROOT/$GY_PKDESTREL");
  SetVal("GY_TFMDESTDIR", "$GY_DESTROOT/$GY_TFMDESTREL");
  SetVal("GY_MFDESTDIR", "$GY_DESTROOT/$GY_MFDESTREL");
  SetVal("GY_PKMODEPART", "$GY_PKPART/$GY_MODE");
  SetVal("GY_PKBASE", "$NAME.${DPI}pk");
  SetVal("GY_TFMBASE", "$NAME.tfm");
  SetVal("GY_MFBASE", "$NAME.mf");
  SetVal("GY_DEFAULT_SUPPLIER", "unknown");
  SetVal("GY_DEFAULT_TYPEFACE", "unknown");
  SetVal("GY_DEFAULT_NAMEPART", "tmp");
  SetVal("GY_DEFAULT_PKDESTREL", "");
  SetVal("GY_DEFAULT_TFMDESTREL", "");
  SetVal("GY_DEFAULT_MFDESTREL", "");
  SetVal("GY_DEFAULT_DESTROOT", "$KPSE_DOT");
}

// An existing file of the font or of its family, or "".
std::string FindExistingFile(const std::string& name) {
  std::string found = kpse::FindFile(name, kpse::Format::kTfm);
  if (found.empty()) found = kpse::FindFile(name, kpse::Format::kMf);
  std::string rootname;
  if (found.empty()) found = FindGenericSource(name, &rootname);
  if (found.empty()) {
    // The wn (Washington cyrillic) fonts are generated from the lh sources.
    std::string source =
        StartsWithNoCase(rootname, "wn") ? "lh" + name.substr(2) : rootname;
    found = kpse::FindFile(source, kpse::Format::kMf);
  }
  return found;
}

// Sets the supplier, typeface and relative directories from the place of
// `file` below `root`: a tfm level becomes pk/$GY_MODE and source, and the
// levels between the kind of file and the file become $GY_NAMEPART.
void DeriveFromFile(const std::string& file, const std::string& root) {
  std::string path = file;
  std::string matched_root = root;
  if (!IsCaseSensitive(path)) {
    path = LowerCaseCopy(path);
    matched_root = LowerCaseCopy(matched_root);
  }
  // The root is data: it is matched literally, whatever characters it holds.
  std::string rel;
  if (auto m = Grep("^" + EscapePattern(matched_root) + "(/.*/)[^/]*$", path, 1)) {
    rel = (*m)[1];
  }

  std::string source_rel;
  std::string namepart;
  if (StartsWithNoCase(rel, "/tfm/")) {
    std::string rest = rel.substr(5);
    source_rel = "/source/" + rest;
    namepart = "/" + rest;
  } else if (rel.size() > 4 && EndsWithNoCase(rel, "/tfm/")) {
    std::string head = rel.substr(0, rel.size() - 5);
    source_rel = head + "/source/";
    namepart = head + "/";
  } else {
    source_rel = rel;
    namepart = Substitute(rel, "/source/", "/");
  }
  if (!namepart.empty() && namepart != "/") {
    source_rel = Substitute(source_rel, namepart, "/$GY_NAMEPART/");
  } else {
    source_rel = "/source/$GY_NAMEPART/";
    namepart.clear();
  }

  if (auto m = Grep("^/([^/]*)/(.*)$", namepart, 2)) {
    bool two_levels = !(*m)[2].empty();
    SetVal("GY_TYPEFACE", two_levels ? (*m)[2] : (*m)[1]);
    SetVal("GY_SUPPLIER", two_levels ? (*m)[1] : "");
  } else {
    SetVal("GY_TYPEFACE", namepart);
    SetVal("GY_SUPPLIER", namepart);
  }
  SetVal("GY_NAMEPART", "$GY_SUPPLIER/$GY_TYPEFACE");
  SetVal("GY_PKDESTREL", Substitute(source_rel, "/source/", "/pk/$GY_MODE/"));
  SetVal("GY_TFMDESTREL", Substitute(source_rel, "/source/", "/tfm/"));
  SetVal("GY_MFDESTREL", source_rel);
}

// Chooses the root from an existing file of the font; false when there is
// none or it lies in no texmf tree.
bool ChooseRootFromFile(const std::string& name) {
  std::string file = FindExistingFile(name);
  if (file.empty()) {
    SetVal("GY_FEATURES", ValueOf("GY_FEATURES") + ":fontmaps");
    SetVal("GY_DESTROOT", ValueOf("GY_VARTEXFONTS"));
    return false;
  }
  NormalizeSlashes(file);
  std::string roots = kpse::PathExpand(std::string("$TEXMF/fonts") +
                                       kpse::PathSeparator() + "$GY_VARTEXFONTS");
  std::optional<std::string> root = SearchPath(file, roots);
  if (!root || root->empty()) return false;
  SetVal("GY_DESTROOT", *root);
  DeriveFromFile(file, *root);
  return true;
}

void FillInDefaults() {
  SetValDefault("GY_DESTROOT", ValueOf("GY_DEFAULT_DESTROOT"));
  SetValDefault("GY_SUPPLIER", ValueOf("GY_DEFAULT_SUPPLIER"));
  SetValDefault("GY_TYPEFACE", ValueOf("GY_DEFAULT_TYPEFACE"));
  SetValDefault("GY_NAMEPART", ValueOf("GY_DEFAULT_NAMEPART"));
  SetValDefault("GY_PKDESTREL", ValueOf("GY_DEFAULT_PKDESTREL"));
  SetValDefault("GY_TFMDESTREL", ValueOf("GY_DEFAULT_TFMDESTREL"));
  SetValDefault("GY_MFDESTREL", ValueOf("GY_DEFAULT_MFDESTREL"));
}

// Moves the root away from a tree we may not write, and from a system tree's
// fonts directory when the installation asks for the variable-fonts one.
void CheckDestinationRoot() {
  std::string default_root = Expand("$GY_DEFAULT_DESTROOT");
  std::string root = Expand("$GY_DESTROOT");
  if (EqualNoCase(root, default_root)) return;
  bool unwritable = !TestFile('w', root);
  std::string vartexfonts = ValueOf("GY_VARTEXFONTS");
  std::string shared_roots =
      kpse::PathExpand("{$SYSTEXMF}/fonts") + kpse::PathSeparator() + vartexfonts;
  std::optional<std::string> shared = SearchPath(root, shared_roots);
  if (shared && !shared->empty() && EqualNoCase(root, *shared)) {
    if (ValueOf("USE_VARTEXFONTS") == "1" || unwritable)
      SetVal("GY_DESTROOT", vartexfonts);
  } else if (unwritable) {
    SetVal("GY_DESTROOT", "$GY_DEFAULT_DESTROOT");
  }
}

void ApplyDestination() {
  std::string dest = Expand("$DEST");
  if (dest.empty()) return;
  if (kpse::IsAbsolute(dest)) {
    SetVal("GY_PKDESTDIR", dest);
    SetVal("GY_TFMDESTDIR", dest);
    SetVal("GY_MFDESTDIR", dest);
    SetVal("GY_NAMEPART", "");
  } else {
    SetVal("GY_NAMEPART", dest);
  }
}

// Resolves each template against the values resolved before it.
void ExpandResults() {
  SetVal("GY_MODE", Expand("$MODE"));
  for (const char* variable :
       {"GY_NAMEPART", "GY_DESTROOT", "GY_PKDESTREL", "GY_TFMDESTREL", "GY_MFDESTREL",
        "GY_PKDESTDIR", "GY_TFMDESTDIR", "GY_MFDESTDIR"}) {
    SetVal(variable, Expand(std::string("$") + variable));
  }
  SetVal("GY_PKNAME", Expand(ConcatPaths(ValueOf("GY_PKDESTDIR"), ValueOf("GY_PKBASE"))));
  // Under dosnames the PK name holds a dpiNNN level; the directory includes it.
  if (HasFeature("dosnames")) SetVal("GY_PKDESTDIR", DirName(ValueOf("GY_PKNAME")));
  SetVal("GY_TFMNAME",
         Expand(ConcatPaths(ValueOf("GY_TFMDESTDIR"), ValueOf("GY_TFMBASE"))));
  SetVal("GY_MFNAME", Expand(ConcatPaths(ValueOf("GY_MFDESTDIR"), ValueOf("GY_MFBASE"))));
}

}  // namespace

FontNames NameFont(const std::string& name) {
  SetTemplates(name);
  ChooseRootFromFile(name);
  FillInDefaults();
  ApplyNamingFeatures();
  CheckDestinationRoot();
  ApplyDestination();
  ExpandResults();
  return {ValueOf("GY_PKDESTDIR"), ValueOf("GY_TFMDESTDIR"), ValueOf("GY_MFDESTDIR"),
          ValueOf("GY_PKNAME"),    ValueOf("GY_TFMNAME"),    ValueOf("GY_MFNAME")};
}

}  // namespace glyfo
