// Children that load no ls-R database: kpathsea programs started with
// TEXMFDBS naming no tree.
#pragma once

#include <string>
#include <vector>

namespace glyfo {

// Runs a child that searches for no file (every file it reads is named by
// its path) as RunCommand does, with TEXMFDBS naming no tree in its
// environment: as a kpathsea program it then loads no ls-R database, which
// costs seconds in a large installation.
int RunWithoutDatabases(const std::vector<std::string>& argv);

// Sets TEXMFDBS to a value naming no tree for the children started while it
// lives, and gives the variable back its value (or absence) afterwards.
class NoDatabasesForChildren {
 public:
  NoDatabasesForChildren();
  ~NoDatabasesForChildren();
  NoDatabasesForChildren(const NoDatabasesForChildren&) = delete;
  NoDatabasesForChildren& operator=(const NoDatabasesForChildren&) = delete;

 private:
  bool was_set_;
  std::string saved_;
};

}  // namespace glyfo
