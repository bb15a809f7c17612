// The simulated system's settings, applied from the options before the plug-in loads.
#ifndef RBHOST_SETTINGS_H
#define RBHOST_SETTINGS_H

#include <string>

#include "arguments.h"

namespace rbhost {

// The platform's warnings go to standard error from here on, as "rbhost: MESSAGE".
void InstallWarningHandler();

// --locale and --tz (as LC_ALL and TZ would be, over the environment), the host and system versions,
// the system root and the checked --defaults file. false and a one-line reason when a
// setting cannot be applied.
bool ApplySettings(const Options &o, std::string *error);

}  // namespace rbhost

#endif
