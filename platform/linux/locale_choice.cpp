// Which POSIX locale a category follows, and its ICU name. glibc may have none of these
// locales generated, so nothing here asks setlocale: ICU carries the data by itself.
#include <unicode/locid.h>
#include <unicode/region.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>
#include <unicode/utf8.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

constexpr const char *kCLocale = "en_US_POSIX";

std::mutex gChosenLock;
std::string gChosenLocale, gChosenLabel;

// ICU's own aliases: "cmn_TW" is "zh_TW", "tl_PH" "fil_PH", "iw_IL" "he_IL".
std::string Canonical(const std::string &icuId) {
  const icu::Locale loc = icu::Locale::createCanonical(icuId.c_str());
  return loc.isBogus() ? icuId : std::string(loc.getName());
}

// The name as the user wrote it, on one line and in valid UTF-8 whatever bytes it holds.
std::string Printable(const std::string &text) {
  std::string out;
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') {
      out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
      continue;
    }
    for (int32_t b = start; b < i; ++b) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[b]);
      out += escaped;
    }
  }
  return out;
}

// "C", "POSIX" and "", with any codeset or modifier ("C.UTF-8").
bool IsCLocaleName(const std::string &posixLocale) {
  const std::string base = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  return base.empty() || base == "C" || base == "POSIX";
}

bool HasControl(const std::string &text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
  return false;
}

// Territories, the world, continents and their parts, and groupings such as EU, each by its own
// code; not the unknown region ("ZZ", which ICU also answers for codes it has never heard of),
// not the deprecated ones ("SU") and not old codes ICU maps to a successor ("RH" to Zimbabwe,
// "DD" to Germany), whose currency would be a guess.
bool IsListedRegion(const std::string &code) {
  // ICU's list of current two-letter codes is a table in its code: looking there first spares
  // the common case the region data, which costs a third of a report to load.
  if (code.size() == 2) {
    for (const char *const *c = uloc_getISOCountries(); *c != nullptr; ++c)
      if (code == *c) return true;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Region *region = icu::Region::getInstance(code.c_str(), status);
  if (U_FAILURE(status) || region == nullptr || code != region->getRegionCode()) return false;
  const URegionType type = region->getType();
  return type != URGN_UNKNOWN && type != URGN_DEPRECATED;
}

// The region as the user wrote it ("999" of "en_999"), which ICU's canonical form may have
// replaced ("en_ZZ").
std::string WrittenRegion(const std::string &posixLocale, const char *canonical) {
  std::string base = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  const icu::Locale written(base.c_str());
  return *written.getCountry() != '\0' ? written.getCountry() : canonical;
}

std::string WithoutCodeset(const std::string &posixLocale) {
  const size_t dot = posixLocale.find('.');
  if (dot == std::string::npos) return posixLocale;
  const size_t at = posixLocale.find('@', dot);
  return posixLocale.substr(0, dot) + (at == std::string::npos ? "" : posixLocale.substr(at));
}

}  // namespace

bool IcuHasDataFor(const std::string &icuId) {
  const icu::Locale loc(icuId.c_str());
  if (loc.isBogus()) return false;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle *bundle = ures_open(nullptr, loc.getBaseName(), &status);
  ures_close(bundle);
  // For a name it has nothing for, ICU answers from its default locale or the root, and says so.
  return U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
}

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
  if (IsCLocaleName(base)) return kCLocale;

  for (const ModifierScript &m : kModifierScripts) {
    if (modifier == m.modifier) {
      // Insert the script after the language: "sr_RS" -> "sr_Latn_RS", "sr" -> "sr_Latn".
      const size_t us = base.find('_');
      if (us == std::string::npos) return Canonical(base + "_" + m.script);
      return Canonical(base.substr(0, us) + "_" + m.script + base.substr(us));
    }
  }
  // Today's euro locales already use the euro; the keyword keeps that true for ones that did not.
  if (modifier == "euro") return Canonical(base + "@currency=EUR");
  return Canonical(base);
}

void SetChosenLocale(const std::string &name, const std::string &label) {
  {
    std::lock_guard<std::mutex> lock(gChosenLock);
    gChosenLocale = name;
    gChosenLabel = name.empty() ? std::string() : label;
  }
  NoteChosenLocaleChanged();
}

LocaleChoice ChooseLocale(const char *category) {
  LocaleChoice c;
  {
    std::lock_guard<std::mutex> lock(gChosenLock);
    c.locale = gChosenLocale;
    c.variable = gChosenLabel;
  }
  if (c.locale.empty()) {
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
  }
  c.icuId = IcuIdFor(c.locale);
  // By the name, not the id: ICU's own en_US_POSIX, asked for by that name, is a locale like others.
  c.cLocale = IsCLocaleName(c.locale);
  if (c.cLocale) return c;
  const icu::Locale loc(c.icuId.c_str());
  const std::string language = loc.getLanguage();
  const icu::Locale withoutRegion(language.c_str(), nullptr, loc.getVariant());
  std::string languageId = withoutRegion.getName();
  if (*loc.getScript() != '\0') languageId = language + "_" + loc.getScript();
  if (HasControl(c.locale) || language.empty() || language == "root" || !IcuHasDataFor(languageId)) {
    c.known = false;
    c.cLocale = true;
    c.icuId = kCLocale;
    Warn("locale \"" + Printable(c.locale) + "\" (from " + c.variable + ") is not known; C is used");
    return c;
  }
  if (*loc.getCountry() == '\0') return c;
  if (std::string region = WrittenRegion(c.locale, loc.getCountry()); !IsListedRegion(region)) {
    c.unknownRegion = std::move(region);
    c.icuId = languageId;
    // Only the currency needs the region: the other categories keep the language's data quietly.
    if (category != nullptr &&
        (std::strcmp(category, "LC_MONETARY") == 0 || std::strcmp(category, "LC_ALL") == 0)) {
      Warn("region \"" + Printable(c.unknownRegion) + "\" of \"" + Printable(WithoutCodeset(c.locale)) +
           "\" (from " + c.variable + ") is not known; no currency");
    }
  }
  return c;
}

}  // namespace linux_facts
