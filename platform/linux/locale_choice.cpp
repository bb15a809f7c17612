// Which POSIX locale a category follows, and its ICU name. glibc may have none of these
// locales generated, so nothing here asks setlocale: ICU carries the data by itself.
#include <cstdlib>
#include <cstring>

#include "linux_facts/linux_facts.h"
#include "linux_facts/locale_internal.h"

namespace linux_facts {
namespace {

// POSIX: a variable set to the empty string counts as unset.
const char *NonEmptyEnv(const char *name) {
  const char *v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

struct ModifierScript {
  const char *modifier, *script;
};
// The glibc modifiers that name a script; others ("@euro" aside) carry nothing ICU needs.
constexpr ModifierScript kModifierScripts[] = {
    {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}, {"arabic", "Arab"}};

}  // namespace

std::string CodesetOf(const std::string &posixLocale) {
  const size_t dot = posixLocale.find('.');
  if (dot == std::string::npos) return std::string();
  const size_t at = posixLocale.find('@', dot);
  return posixLocale.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

std::string IcuIdFor(const std::string &posixLocale) {
  std::string base = posixLocale;
  std::string modifier;
  if (const size_t at = base.find('@'); at != std::string::npos) {
    modifier = base.substr(at + 1);
    base.erase(at);
  }
  if (const size_t dot = base.find('.'); dot != std::string::npos) base.erase(dot);
  if (base.empty() || base == "C" || base == "POSIX") return "en_US_POSIX";

  for (const ModifierScript &m : kModifierScripts) {
    if (modifier == m.modifier) {
      // Insert the script after the language: "sr_RS" -> "sr_Latn_RS", "sr" -> "sr_Latn".
      const size_t us = base.find('_');
      if (us == std::string::npos) return base + "_" + m.script;
      return base.substr(0, us) + "_" + m.script + base.substr(us);
    }
  }
  // Today's euro locales already use the euro; the keyword keeps that true for ones that did not.
  if (modifier == "euro") return base + "@currency=EUR";
  return base;
}

LocaleChoice ChooseLocale(const char *category) {
  LocaleChoice c;
  const char *value = nullptr;
  if ((value = NonEmptyEnv("LC_ALL")) != nullptr) {
    c.variable = "LC_ALL";
  } else if (category != nullptr && std::strcmp(category, "LC_ALL") != 0 &&
             (value = NonEmptyEnv(category)) != nullptr) {
    c.variable = category;
  } else if ((value = NonEmptyEnv("LANG")) != nullptr) {
    c.variable = "LANG";
  }
  c.locale = value != nullptr ? value : "C";
  c.icuId = IcuIdFor(c.locale);
  return c;
}

}  // namespace linux_facts
