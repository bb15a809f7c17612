// tzdata's zone tables: "CC<TAB>±DDMM[SS]±DDDMM[SS]<TAB>Zone/Name[<TAB>comment]".
#ifndef MACPLATFORM_LINUX_ZONE_TAB_H
#define MACPLATFORM_LINUX_ZONE_TAB_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux_facts/linux_facts.h"

namespace linux_facts {

// An ISO 6709 latitude and longitude as the tables write them; nothing when malformed.
std::optional<Coordinates> ParseIso6709(const std::string &text);

// Adds each well-formed row of a table to the map; the first row of a zone wins.
void ParseZoneTable(const std::string &text, std::map<std::string, Coordinates> &into);
// The coordinates ParseZoneTable would give that zone, found without parsing other rows.
std::optional<Coordinates> FindInZoneTable(std::string_view text, std::string_view zone);

// The zones a table of the zone folder lists ("zone1970.tab" or "zone.tab"), by name.
std::vector<std::string> ListedZones(const char *table);

}  // namespace linux_facts

#endif
