// The locale variables, cleared for a conformance run and put back afterwards, and the locales
// a run goes through.
#ifndef TESTS_CONFORMANCE_LOCALE_ENVIRONMENT_H
#define TESTS_CONFORMANCE_LOCALE_ENVIRONMENT_H

#include <stdlib.h>
#include <unicode/uloc.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char *name : kNames) {
      const char *v = getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (const auto &[name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Every category follows the ICU locale id, as LANG=id.UTF-8 makes it.
  static void Use(const std::string &id) { setenv("LANG", (id + ".UTF-8").c_str(), 1); }
  LocaleEnvironment(const LocaleEnvironment &) = delete;
  LocaleEnvironment &operator=(const LocaleEnvironment &) = delete;

 private:
  static constexpr const char *kNames[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The locales ICU has data for that name a region ("de_DE", "en_001"), in ICU's order.
inline std::vector<std::string> LocalesWithRegion() {
  std::vector<std::string> ids;
  for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
    const char *id = uloc_getAvailable(i);
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(id, country, sizeof country, &status);
    if (U_SUCCESS(status) && country[0] != '\0') ids.push_back(id);
  }
  return ids;
}

#endif
