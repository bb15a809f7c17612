// LocationGMTDelta and LocationDlsFlag through the plug-in, for every zone tzdata's tables
// list, against glibc's localtime_r for the same TZ at the same moment.
#include <stdlib.h>
#include <time.h>

#include <ctime>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "plugin_test_support.h"
#include "test_files.h"

using plugin_test::Call;
using plugin_test::PluginTest;

namespace {

std::set<std::string> ListedZones() {
  std::set<std::string> names;
  for (const char *table : {"/usr/share/zoneinfo/zone1970.tab", "/usr/share/zoneinfo/zone.tab"}) {
    std::istringstream in(test_files::ReadFile(table));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string codes, where, zone;
      if (std::getline(fields, codes, '\t') && std::getline(fields, where, '\t') &&
          std::getline(fields, zone, '\t'))
        names.insert(zone);
    }
  }
  return names;
}

// Puts TZ back as it was.
class TzGuard {
 public:
  TzGuard() {
    if (const char *tz = getenv("TZ")) saved_ = tz;
  }
  ~TzGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TzGuard(const TzGuard &) = delete;
  TzGuard &operator=(const TzGuard &) = delete;

 private:
  std::optional<std::string> saved_;
};

std::pair<long, bool> Glibc(time_t t) {
  struct tm tm = {};
  localtime_r(&t, &tm);
  return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

}  // namespace

TEST_F(PluginTest, EveryListedZoneAnswersAsGlibcNow) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  TzGuard guard;
  const std::set<std::string> zones = ListedZones();
  ASSERT_GT(zones.size(), 300u) << "tzdata's tables are missing";
  for (const std::string &zone : zones) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone.c_str(), 1);
    tzset();
    // A change between the two readings of the clock would make them differ; read again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const time_t before = std::time(nullptr);
      const int32_t delta = Call(*p, "LocaleInfo", "LocationGMTDelta").integer;
      const uint8_t flag = Call(*p, "LocaleInfo", "LocationDlsFlag").boolean;
      const time_t after = std::time(nullptr);
      if (Glibc(before) != Glibc(after)) continue;
      EXPECT_EQ(delta, Glibc(before).first);
      EXPECT_EQ(flag, Glibc(before).second ? 0x80 : 0);
      break;
    }
  }
}
