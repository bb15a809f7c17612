// Compiled zone files (TZif), checked before anything in them is believed, and looked up as
// glibc looks them up.
#include <cstring>

#include "linux_facts/zone_rules.h"

namespace linux_facts {
namespace {

constexpr size_t kHeaderSize = 44;

struct Counts {
  uint64_t isUt, isStd, leaps, times, types, chars;
};

uint32_t Be32(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
int64_t Be64(const unsigned char *p) {
  return static_cast<int64_t>((uint64_t{Be32(p)} << 32) | Be32(p + 4));
}

std::optional<Counts> ReadHeader(std::string_view bytes, size_t at) {
  if (bytes.size() < at || bytes.size() - at < kHeaderSize || bytes.compare(at, 4, "TZif") != 0)
    return std::nullopt;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at + 20);
  Counts c{Be32(p), Be32(p + 4), Be32(p + 8), Be32(p + 12), Be32(p + 16), Be32(p + 20)};
  // Every type needs a byte of abbreviation; the flag arrays are one per type or absent.
  if (c.types == 0 || c.chars == 0 || c.isStd > c.types || c.isUt > c.types) return std::nullopt;
  return c;
}

// The size of a data block whose times are timeSize bytes wide. All counts are below 2^32, so
// the sum cannot overflow 64 bits.
uint64_t BlockSize(const Counts &c, uint64_t timeSize) {
  return c.times * (timeSize + 1) + c.types * 6 + c.chars + c.leaps * (timeSize + 4) + c.isStd + c.isUt;
}

std::optional<ZoneFile> ReadBlock(std::string_view bytes, size_t at, const Counts &c, size_t timeSize) {
  if (bytes.size() - at < BlockSize(c, timeSize)) return std::nullopt;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
  ZoneFile zone;
  zone.transitions.reserve(c.times);
  for (uint64_t i = 0; i < c.times; ++i, p += timeSize) {
    const int64_t t = timeSize == 8 ? Be64(p) : static_cast<int32_t>(Be32(p));
    if (!zone.transitions.empty() && t <= zone.transitions.back()) return std::nullopt;
    zone.transitions.push_back(t);
  }
  zone.transitionType.assign(p, p + c.times);
  p += c.times;
  for (const uint8_t type : zone.transitionType)
    if (type >= c.types) return std::nullopt;
  zone.types.reserve(c.types);
  for (uint64_t i = 0; i < c.types; ++i, p += 6) {
    if (p[4] > 1 || p[5] >= c.chars) return std::nullopt;
    zone.types.push_back({static_cast<int32_t>(Be32(p)), p[4] == 1});
  }
  return zone;
}

}  // namespace

std::optional<ZoneFile> ParseZoneFile(std::string_view bytes) {
  const std::optional<Counts> first = ReadHeader(bytes, 0);
  if (!first) return std::nullopt;
  if (bytes[4] == '\0') return ReadBlock(bytes, kHeaderSize, *first, 4);
  // Version 2 and later repeat the data with 64-bit times, then give the rule for later times
  // between two newlines.
  const uint64_t second = kHeaderSize + BlockSize(*first, 4);
  if (second > bytes.size()) return std::nullopt;
  const std::optional<Counts> counts = ReadHeader(bytes, second);
  if (!counts) return std::nullopt;
  const size_t data = second + kHeaderSize;
  std::optional<ZoneFile> zone = ReadBlock(bytes, data, *counts, 8);
  if (!zone) return std::nullopt;
  const size_t footer = data + BlockSize(*counts, 8);
  // The C library wants at least the two newlines; it takes what lies between the first byte
  // and the last as the rule, if the first is a newline.
  if (bytes.size() - footer < 2) return std::nullopt;
  if (bytes[footer] == '\n') {
    zone->footer = std::string(bytes.substr(footer + 1, bytes.size() - footer - 2));
    zone->footer = zone->footer.substr(0, std::strlen(zone->footer.c_str()));
  }
  return zone;
}

LocalOffset ZoneFileAt(const ZoneFile &zone, int64_t when) {
  const auto typeOffset = [&](size_t type) {
    return LocalOffset{zone.types[type].utOffset, zone.types[type].isDst};
  };
  if (zone.transitions.empty() || when < zone.transitions.front()) {
    // Before the first change: the first standard-time type, else the first type.
    for (size_t i = 0; i < zone.types.size(); ++i)
      if (!zone.types[i].isDst) return typeOffset(i);
    return typeOffset(0);
  }
  if (when >= zone.transitions.back() && !zone.footer.empty())
    if (const std::optional<LocalOffset> later = PosixTzAt(ParsePosixTz(zone.footer), when)) return *later;
  size_t lo = 0, hi = zone.transitions.size();  // the last transition at or before when
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (when < zone.transitions[mid] ? hi : lo) = mid;
  }
  return typeOffset(zone.transitionType[lo]);
}

}  // namespace linux_facts
