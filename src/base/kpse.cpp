// The calls into kpathsea, kept in one place so the rest reads as our own code.
#include "base/kpse.h"

#include <kpathsea/kpathsea.h>
#include <kpathsea/pathsearch.h>

#include <cstdlib>

// kpathsea exports this function but its installed headers do not declare it.
#include "base/kpse_extra.h"

namespace glyfo::kpse {

namespace {

kpse_file_format_type ToKpse(Format format) {
  switch (format) {
    case Format::kTfm:
      return kpse_tfm_format;
    case Format::kMf:
      return kpse_mf_format;
    case Format::kFontmap:
      return kpse_fontmap_format;
    case Format::kWeb2c:
      return kpse_web2c_format;
    case Format::kType1:
      return kpse_type1_format;
    case Format::kDvipsConfig:
      return kpse_dvips_config_format;
    case Format::kLsR:
      return kpse_db_format;
    case Format::kBase:
      return kpse_base_format;
  }
  return kpse_tfm_format;
}

// Takes ownership of a string kpathsea allocated.
std::string Adopt(char* text) {
  if (!text) return "";
  std::string result(text);
  std::free(text);
  return result;
}

}  // namespace

void SetProgramName(const char* argv0, const char* name) {
  kpse_set_program_name(argv0, name);
}

std::string ProgramName() {
  return kpse_program_name ? std::string(kpse_program_name) : std::string();
}

void InitProg(const std::string& prefix, int dpi,
              const std::optional<std::string>& mode) {
  kpse_init_prog(prefix.c_str(), dpi, mode ? mode->c_str() : nullptr, nullptr);
}

void ReadConfigurationWithoutDatabases() {
  // kpathsea builds its database from the trees in TEXMFDBS right after it
  // has read texmf.cnf; a TEXMFDBS naming no tree for that moment (an empty
  // value would count as unset) leaves it without one.
  const char* saved = std::getenv("TEXMFDBS");
  std::string saved_value = saved ? saved : "";
  setenv("TEXMFDBS", NoDatabases(), 1);
  kpse_cnf_get("TEXMFDBS");
  if (saved) {
    setenv("TEXMFDBS", saved_value.c_str(), 1);
  } else {
    unsetenv("TEXMFDBS");
  }
  // The ls-R search path was worked out from the empty value: forget it.
  kpse_format_info[kpse_db_format].path = nullptr;
}

unsigned DebugMask() {
  return kpathsea_debug;
}
void AddDebugBits(unsigned bits) {
  kpathsea_debug |= bits;
}
void SetDebugMask(unsigned mask) {
  kpathsea_debug = mask;
}
bool Debug(unsigned bits) {
  return (kpathsea_debug & bits) == bits;
}
std::string VersionString() {
  return kpathsea_version_string;
}

std::optional<std::string> CnfGet(const std::string& name) {
  const char* value = kpse_cnf_get(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string VarExpand(const std::string& text) {
  return Adopt(kpse_var_expand(text.c_str()));
}
std::string BraceExpand(const std::string& text) {
  return Adopt(kpse_brace_expand(text.c_str()));
}
std::string PathExpand(const std::string& text) {
  return Adopt(kpse_path_expand(text.c_str()));
}

std::string FindFile(const std::string& name, Format format) {
  return Adopt(kpse_find_file(name.c_str(), ToKpse(format), false));
}

std::string FindFileAs(const std::string& name, Format format, const std::string& program,
                       const std::string& engine) {
  std::string own_name = ProgramName();
  const char* saved = std::getenv("engine");
  std::optional<std::string> saved_engine;
  if (saved) saved_engine = saved;
  // Resetting the program name drops the search paths worked out so far
  // (they are worked out again on their next use) and keeps the databases.
  setenv("engine", engine.c_str(), 1);
  kpathsea_reset_program_name(kpse_def, program.c_str());
  std::string found = FindFile(name, format);
  kpathsea_reset_program_name(kpse_def, own_name.c_str());
  if (saved_engine) {
    setenv("engine", saved_engine->c_str(), 1);
  } else {
    unsetenv("engine");
  }
  return found;
}

const char* NoDatabases() {
  return "/dev/null/no-tree";
}

std::string FormatPath(Format format) {
  kpse_file_format_type type = ToKpse(format);
  if (!kpse_format_info[type].path) kpse_init_format(type);
  const char* path = kpse_format_info[type].path;
  return path ? std::string(path) : std::string();
}

std::vector<std::string> PathElements(const std::string& list) {
  std::vector<std::string> elements;
  for (char* elt = kpathsea_path_element(kpse_def, list.c_str()); elt;
       elt = kpathsea_path_element(kpse_def, nullptr)) {
    elements.emplace_back(elt);
  }
  return elements;
}

bool IsAbsolute(const std::string& path) {
  return kpse_absolute_p(path.c_str(), false);
}

void DbInsert(const std::string& path) {
  kpathsea_db_insert(kpse_def, path.c_str());
}

char PathSeparator() {
  return ENV_SEP;
}

}  // namespace glyfo::kpse
