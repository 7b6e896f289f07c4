// Which element of a path list a path lies under.
#include <algorithm>
#include <cstdio>

#include "base/kpse.h"
#include "base/paths.h"
#include "naming/naming.h"

namespace glyfo {

bool PathIncluded(const std::string& element, const std::string& path) {
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "Path %s included in %s: ", element.c_str(), path.c_str());
  }
  size_t length = std::min(element.size(), path.size());
  bool included = true;
  for (size_t i = 0; i < length && included; ++i) {
    if (IsSeparator(element[i])) {
      included = IsSeparator(path[i]);
    } else {
      included = LowerAscii(element[i]) == LowerAscii(path[i]);
    }
  }
  if (kpse::Debug(1024)) std::fprintf(stderr, "%s\n", included ? "true" : "false");
  return included;
}

std::optional<std::string> SearchPath(const std::string& path, const std::string& list) {
  std::optional<std::string> found;
  for (const std::string& element : kpse::PathElements(list)) {
    // The element must end at a component boundary of `path`: /a/fonts does
    // not hold /a/fontsx/b.
    if (PathIncluded(element, path) && path.size() >= element.size() &&
        (path.size() == element.size() || IsSeparator(path[element.size()]))) {
      found = element;
      break;
    }
  }
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "Path %s searched for %s => %s.\n", list.c_str(), path.c_str(),
                 found ? found->c_str() : "(null)");
  }
  return found;
}

}  // namespace glyfo
