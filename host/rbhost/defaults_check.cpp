/*
 * Hands the file to MPCheckDefaultsFile and words the outcome: a null answer accepts the file, any
 * other becomes *error, and each problem given to Collect becomes a line in *warnings.
 */
#include "defaults_check.h"

#include <MacPlatform/Settings.h>

namespace rbhost {

namespace {

struct Collected {
  const std::string *path;
  std::vector<std::string> *warnings;
};

void Collect(const char *problem, void *context) {
  auto *c = static_cast<Collected *>(context);
  // Appending a null char pointer to a string is undefined, so a null problem adds empty text.
  c->warnings->push_back("defaults file " + *c->path + ": " + (problem != nullptr ? problem : ""));
}

}  // namespace

bool CheckDefaultsFile(const std::string &path, std::vector<std::string> *warnings, std::string *error) {
  Collected collected{&path, warnings};
  const char *refusal = MPCheckDefaultsFile(path.c_str(), Collect, &collected);
  if (refusal == nullptr) return true;
  *error = "cannot use defaults file " + path + ": " + refusal;
  return false;
}

}  // namespace rbhost
