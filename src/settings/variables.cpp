// The variable table: one value per name, names compared without regard to case.
#include "settings/variables.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "base/ascii.h"
#include "base/kpse.h"

namespace glyfo {

namespace {

// The run's settings, keyed by the upper-cased name. Created by
// InitVariableTable, written by SetVal/SetValDefault, read by GetVal.
std::unordered_map<std::string, std::string>* table = nullptr;

// Upper-casing makes "mode" and "MODE" one entry.
std::string Key(const std::string& name) {
  return UpperCaseCopy(name);
}

// Creates the table on first use, so reads and writes before InitVariableTable still work.
std::unordered_map<std::string, std::string>& Table() {
  if (!table) InitVariableTable();
  return *table;
}

bool Tracing() {
  return kpse::Debug(1024);
}

}  // namespace

void InitVariableTable() {
  // The argument is the initial bucket count; a second call keeps the existing table and its
  // entries.
  if (!table) table = new std::unordered_map<std::string, std::string>(719);
}

std::optional<std::string> GetVal(const std::string& name) {
  std::optional<std::string> result;
  // A table entry wins over the environment; the environment is read with the name's own case, so
  // "home" won't find HOME there.
  auto it = Table().find(Key(name));
  if (it != Table().end()) {
    result = it->second;
  } else if (const char* env = std::getenv(name.c_str())) {
    result = env;
  }
  if (Tracing()) {
    std::fprintf(stderr, "GetVal %s => %s\n", name.c_str(),
                 result ? result->c_str() : "(null)");
  }
  return result;
}

std::string ValueOf(const std::string& name) {
  return GetVal(name).value_or("");
}

std::string SetVal(const std::string& name, const std::string& value) {
  Table()[Key(name)] = value;
  if (Tracing()) std::fprintf(stderr, "SetVal %s <= %s\n", name.c_str(), value.c_str());
  return value;
}

std::string SetValDefault(const std::string& name, const std::string& value) {
  if (Tracing()) std::fprintf(stderr, "SetVal default %s ... ", name.c_str());
  // An environment value counts as present: the table is then left unwritten and that value is
  // returned.
  if (std::optional<std::string> existing = GetVal(name)) return *existing;
  Table()[Key(name)] = value;
  if (Tracing()) std::fprintf(stderr, "SetVal %s <= %s\n", name.c_str(), value.c_str());
  return value;
}

}  // namespace glyfo
