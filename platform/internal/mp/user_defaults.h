// The eleven user-defaults values: an optional override file over the locale's own.
#ifndef MACPLATFORM_USER_DEFAULTS_H
#define MACPLATFORM_USER_DEFAULTS_H

#include <CoreFoundation/CoreFoundation.h>

namespace mp {
// Brings the snapshot up to date with its sources; cheap when nothing changed.
void RefreshUserDefaults();
// The value under a key (borrowed; held by the snapshot), or null.
const void *UserDefaultsValue(CFStringRef key);
}  // namespace mp

#endif
