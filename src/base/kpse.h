// The one place that talks to kpathsea: program name, search paths, file
// look-ups, configuration values and the in-memory ls-R database.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glyfo::kpse {

// File formats the program looks files up in.
enum class Format { kTfm, kMf, kFontmap, kWeb2c, kType1, kDvipsConfig, kLsR, kBase };

// Names the program for kpathsea (kpse_set_program_name); also ORs
// KPATHSEA_DEBUG into the debug mask.
void SetProgramName(const char* argv0, const char* name = nullptr);
// kpathsea's program name: the base name of argv[0] without ".exe".
std::string ProgramName();
// kpse_init_prog with the given prefix, base resolution and mode.
void InitProg(const std::string& prefix, int dpi, const std::optional<std::string>& mode);

// Reads texmf.cnf without loading the ls-R databases, which kpathsea
// otherwise loads with the first configuration value it reads. For commands
// that never search for a file: their later searches (if any) go to the disk.
// Call before anything else asks kpathsea for a value.
void ReadConfigurationWithoutDatabases();

unsigned DebugMask();
void AddDebugBits(unsigned bits);
void SetDebugMask(unsigned mask);
// True when every bit of `bits` is set in the debug mask (512, 1024 ...).
bool Debug(unsigned bits);
std::string VersionString();

// A value of texmf.cnf, or nullopt.
std::optional<std::string> CnfGet(const std::string& name);
// $VAR expansion only; touches no file-name database.
std::string VarExpand(const std::string& text);
// Brace and variable expansion of a path list; touches no database.
std::string BraceExpand(const std::string& text);
// Full path-list expansion (kpse_path_expand): existing directories only.
// Loads the ls-R databases as a side effect.
std::string PathExpand(const std::string& text);
// kpse_find_file without making missing files; "" when not found.
std::string FindFile(const std::string& name, Format format);
// kpse_find_file as another kpathsea program would search: the search paths
// are worked out under the program name `program` and with the variable
// `engine` set to `engine`, as that program sets them for itself, and the
// ls-R databases already loaded are used. Our own names are back in force
// afterwards. "" when not found.
std::string FindFileAs(const std::string& name, Format format, const std::string& program,
                       const std::string& engine);
// A TEXMFDBS value naming no tree: a kpathsea program started with it loads
// no ls-R database (an empty value would count as unset).
const char* NoDatabases();
// The search path of a format (initialised on first use).
std::string FormatPath(Format format);
// The elements of a path list as kpathsea splits them (empty ones kept).
std::vector<std::string> PathElements(const std::string& list);
// kpse_absolute_p(path, false).
bool IsAbsolute(const std::string& path);
// Adds a file to kpathsea's loaded ls-R database (no-op when none is loaded).
void DbInsert(const std::string& path);
// kpathsea's path-list separator on this platform.
char PathSeparator();

}  // namespace glyfo::kpse
