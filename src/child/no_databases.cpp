// Children that load no ls-R database: kpathsea programs started with
// TEXMFDBS naming no tree.
#include "child/no_databases.h"

#include <cstdlib>

#include "base/kpse.h"
#include "child/command.h"

namespace glyfo {

NoDatabasesForChildren::NoDatabasesForChildren() {
  const char* value = std::getenv("TEXMFDBS");
  was_set_ = value != nullptr;
  if (was_set_) saved_ = value;
  setenv("TEXMFDBS", kpse::NoDatabases(), 1);
}

NoDatabasesForChildren::~NoDatabasesForChildren() {
  if (was_set_) {
    setenv("TEXMFDBS", saved_.c_str(), 1);
  } else {
    unsetenv("TEXMFDBS");
  }
}

int RunWithoutDatabases(const std::vector<std::string>& argv) {
  NoDatabasesForChildren no_databases;
  return RunCommand(argv);
}

}  // namespace glyfo
