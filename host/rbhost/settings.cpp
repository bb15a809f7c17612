/*
 * Passes the parsed options on to the simulated platform and the host, and prints the platform's
 * warnings. ApplySettings works through the options in a fixed order and stops at the first one
 * refused; those applied before it stay in effect. A warning raised on the way reaches
 * PrintWarning only if InstallWarningHandler ran first.
 */
#include "settings.h"

#include <MacPlatform/Settings.h>
#include <host/plugin.h>

#include <vector>

#include "defaults_check.h"
#include "files.h"
#include "output.h"

namespace rbhost {

namespace {
void PrintWarning(const char *message, void * /*context*/) {
  Message(message != nullptr ? message : "");
}
}  // namespace

void InstallWarningHandler() {
  MPSetWarningHandler(PrintWarning, nullptr);
}

bool ApplySettings(const Options &o, std::string *error) {
  // Set in the platform rather than in the environment, so it names the option as the source.
  if (!o.locale.empty()) MPSetLocale(o.locale.c_str(), "--locale");
  // Tested for presence, not for text: an empty zone that was given is still passed on.
  if (o.timeZone) MPSetTimeZone(o.timeZone->c_str(), "--tz");
  if (o.hostVersion) host::SetHostVersion(*o.hostVersion);
  if (o.systemVersion) MPSetSystemVersion(*o.systemVersion);
  if (!o.systemRoot.empty()) {
    if (std::optional<std::string> refusal = RefuseUnlessFolder("system root", o.systemRoot)) {
      *error = *refusal;
      return false;
    }
    MPSetSystemRoot(o.systemRoot.c_str());
  }
  if (!o.defaultsFile.empty()) {
    std::vector<std::string> warnings;
    // On failure only the error is reported; warnings gathered by then are dropped.
    if (!CheckDefaultsFile(o.defaultsFile, &warnings, error)) return false;
    for (const std::string &w : warnings) Message(w);
    MPSetDefaultsFile(o.defaultsFile.c_str(), o.defaultsOnly ? 1 : 0);
  }
  return true;
}

}  // namespace rbhost
