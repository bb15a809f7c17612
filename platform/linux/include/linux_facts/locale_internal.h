// Pieces shared by the locale sources of this folder; not part of the platform's interface.
#ifndef MACPLATFORM_LINUX_LOCALE_INTERNAL_H
#define MACPLATFORM_LINUX_LOCALE_INTERNAL_H

#include <cstdint>
#include <string>

#include "linux_facts/env_watch.h"

namespace linux_facts {

// "de_DE.UTF-8@euro" -> "de_DE@currency=EUR", "sr_RS@latin" -> "sr_Latn_RS", "C" -> "en_US_POSIX".
// ICU's own aliases are followed: "cmn_TW" -> "zh_TW".
std::string IcuIdFor(const std::string &posixLocale);

// Whether ICU has data of its own for the locale or a parent of it ("de_XX" falls back to "de"),
// rather than only its default locale and the root.
bool IcuHasDataFor(const std::string &icuId);

// Sets ICU's default zone once, before anything of ICU's can look for the host's.
void GiveIcuItsZone();

// The codeset part of a POSIX locale name ("UTF-8" of "de_DE.UTF-8@euro"), or "".
std::string CodesetOf(const std::string &posixLocale);

}  // namespace linux_facts

#endif
