// Zone files and TZ rule strings: anything in, a refusal or rules that answer every moment.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "linux_facts/zone_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const int64_t moments[] = {INT64_MIN, -2208988800, 0, 1700000000, 4102444800, INT64_MAX};
  if (const std::optional<linux_facts::ZoneFile> zone = linux_facts::ParseZoneFile(bytes)) {
    for (int64_t t : moments) {
      const linux_facts::LocalOffset o = linux_facts::ZoneFileAt(*zone, t);
      bool known = false;
      for (const linux_facts::ZoneFile::Type &type : zone->types) known |= type.utOffset == o.utOffset;
      // An offset no type has can only come from the file's rule for later times.
      if (!known && zone->footer.empty()) {
        (void)std::fprintf(stderr, "zone_fuzz: an offset the file does not hold\n");
        std::abort();
      }
    }
  }
  const linux_facts::PosixTz tz = linux_facts::ParsePosixTz(bytes);
  for (int64_t t : moments) (void)linux_facts::PosixTzAt(tz, t);
  return 0;
}
