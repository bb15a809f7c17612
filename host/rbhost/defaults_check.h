// The --defaults file, checked before the plug-in loads so that a file the platform cannot
// use is refused up front instead of silently giving the locale's values.
#ifndef RBHOST_DEFAULTS_CHECK_H
#define RBHOST_DEFAULTS_CHECK_H

#include <string>
#include <vector>

namespace rbhost {

// false and a one-line reason when the file cannot be used at all; warnings: one line each
// for a key the platform does not read or a value of the wrong kind (treated as absent).
bool CheckDefaultsFile(const std::string &path, std::vector<std::string> *warnings, std::string *error);

}  // namespace rbhost

#endif
