// Font naming: where a font's PK, TFM and source files go.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glyfo {

// Ends the run with "invalid font name" unless `name` is a plain file name
// (letters, digits, _ . + -, no leading - or ., at most 255 bytes).
// `argument` is what the user gave, for the message.
void CheckFontName(const std::string& name, const std::string& argument);
// The test behind CheckFontName, without ending the run.
bool IsValidFontName(const std::string& name);
// Looks up SUPPLIER and TYPEFACE for NAME in the Fontname maps.
void ReadFontMaps();
// Turns the naming feature words into variable settings.
void ApplyNamingFeatures();
// Computes GY_PKNAME, GY_TFMNAME, GY_MFNAME and their directories.
void NameFont(const std::string& name);
// Base name without ".mf", its trailing digits and the rest.
void SplitFontName(const std::string& font, std::string* name, std::string* rootname,
                   std::string* pointsize);
// The "b-" root source of the font's family, or "".
std::string FindGenericSource(const std::string& font, std::string* rootname);
// The first element of `list` under which `path` lies, or nullopt.
std::optional<std::string> SearchPath(const std::string& path, const std::string& list);
// The leading-part test of SearchPath (both separators alike, case ignored).
bool PathIncluded(const std::string& element, const std::string& path);
// Handler of glyfonam.
void GlyfoNam(std::vector<std::string>& argv);

}  // namespace glyfo
