// Font naming: where a font's PK, TFM and source files go.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glyfo {

// True when `name` is a plain file name: ASCII letters, digits and _ . + -,
// not empty, no leading - or ., at most 255 bytes; otherwise false after
// "invalid font name" naming `argument`, what the user gave.
bool CheckFontName(const std::string& name, const std::string& argument);
// The test behind CheckFontName, without ending the run.
bool IsValidFontName(const std::string& name);
// Sets SUPPLIER and TYPEFACE for NAME from the maps named by SPECIALMAP,
// SUPPLIERMAP and TYPEFACEMAP (and s_abbrev, t_abbrev when the abbreviation
// maps are consulted). A field a matching line lacks sets the empty text.
// Missing or unreadable maps are reported on standard error; never fails.
void ReadFontMaps();
// Turns the naming words of GY_FEATURES into variable settings; the words
// fontmaps, stripsupplier, striptypeface and varfonts act only when
// glyfonam.opt is found. Unmapped fonts warn and get the default levels.
void ApplyNamingFeatures();
// Where a font's files go: the destination directories and the full paths.
struct FontNames {
  std::string pk_dir, tfm_dir, mf_dir;     // GY_PKDESTDIR, GY_TFMDESTDIR, GY_MFDESTDIR
  std::string pk_path, tfm_path, mf_path;  // GY_PKNAME, GY_TFMNAME, GY_MFNAME
};

// Names the files of the font `name`. The results are also published as
// GY_PKNAME, GY_TFMNAME, GY_MFNAME, their directories and the values they
// are built from (all expanded), which templates and glyfo.cnf may use.
// Never fails: a font found nowhere is named under the variable-fonts
// directory.
FontNames NameFont(const std::string& name);
// Base name of `font` without ".mf" (any case), its trailing digits and the
// part before them. Each output may be null.
void SplitFontName(const std::string& font, std::string* name, std::string* rootname,
                   std::string* pointsize);
// Path of the "b-" root source of the font's family, or "" when kpathsea
// finds none; gives the family's root name when `rootname` is not null.
std::string FindGenericSource(const std::string& font, std::string* rootname);
// The first element of the path list `list` under which `path` lies (over
// whole components), or nullopt.
std::optional<std::string> SearchPath(const std::string& path, const std::string& list);
// True when `element` and `path` agree over the shorter length, '/' and '\'
// alike and ASCII letters compared without case.
bool PathIncluded(const std::string& element, const std::string& path);

}  // namespace glyfo
