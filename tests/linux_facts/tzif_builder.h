// Small compiled zone files made on the spot, so a test shows the one thing it is about.
#ifndef TESTS_LINUX_FACTS_TZIF_BUILDER_H
#define TESTS_LINUX_FACTS_TZIF_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

struct TzifType {
  int32_t utOffset;
  uint8_t isDst;
  uint8_t abbreviation;  // index into the abbreviation bytes
};

struct TzifSpec {
  char version = '2';  // '\0' writes a version 1 file: 32-bit data, no footer
  std::vector<int64_t> times;
  std::vector<uint8_t> typeOfTime;
  std::vector<TzifType> types = {{0, 0, 0}};
  std::string abbreviations = std::string("UTC\0", 4);
  std::string footer;  // written between two newlines
};

// Where the counts of the header that starts at `header` lie.
enum TzifCount {
  kIsUtCount = 20,
  kIsStdCount = 24,
  kLeapCount = 28,
  kTimeCount = 32,
  kTypeCount = 36,
  kCharCount = 40
};

inline void TzifPut32(std::string &s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

inline void TzifSet32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

inline std::string TzifBlock(const TzifSpec &z, char version, size_t timeSize) {
  std::string s = "TZif";
  s += version;
  s.append(15, '\0');
  for (uint32_t n : {0u, 0u, 0u, static_cast<uint32_t>(z.times.size()), static_cast<uint32_t>(z.types.size()),
                     static_cast<uint32_t>(z.abbreviations.size())})
    TzifPut32(s, n);
  for (int64_t t : z.times) {
    if (timeSize == 8) TzifPut32(s, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32));
    TzifPut32(s, static_cast<uint32_t>(t));
  }
  for (uint8_t i : z.typeOfTime) s += static_cast<char>(i);
  for (const TzifType &t : z.types) {
    TzifPut32(s, static_cast<uint32_t>(t.utOffset));
    s += static_cast<char>(t.isDst);
    s += static_cast<char>(t.abbreviation);
  }
  return s + z.abbreviations;
}

// The second header's offset in a file of version 2 or later.
inline size_t TzifSecondHeader(const TzifSpec &z) {
  return TzifBlock(z, z.version, 4).size();
}

inline std::string Tzif(const TzifSpec &z) {
  std::string s = TzifBlock(z, z.version, 4);
  if (z.version == '\0') return s;
  return s + TzifBlock(z, z.version, 8) + "\n" + z.footer + "\n";
}

#endif
