// TZ rule strings, parsed and applied step for step as glibc does, so that even a string it
// only half understands gives the same offset here.
#include <climits>
#include <optional>

#include "linux_facts/zone_rules.h"

namespace linux_facts {
namespace {

using Rule = PosixTz::Rule;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A cursor over the text; past its end it reads NUL, as a C string would.
struct Cursor {
  std::string_view text;
  size_t at = 0;
  char Peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
};

// scanf's "%hu": white space skipped, an optional sign, decimal digits; an overflow saturates
// and a minus wraps, as strtoul does, and the result is cut to 16 bits.
bool ScanUnsignedShort(Cursor &c, uint16_t &out) {
  size_t p = c.at;
  while (IsSpace(c.text.size() > p ? c.text[p] : '\0')) ++p;
  bool negative = false;
  if (p < c.text.size() && (c.text[p] == '+' || c.text[p] == '-')) negative = c.text[p++] == '-';
  if (p >= c.text.size() || !IsDigit(c.text[p])) return false;
  unsigned long value = 0;
  bool overflow = false;
  for (; p < c.text.size() && IsDigit(c.text[p]); ++p) {
    const unsigned long digit = static_cast<unsigned long>(c.text[p] - '0');
    if (value > (ULONG_MAX - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (overflow) {
    value = ULONG_MAX;
  } else if (negative) {
    value = 0UL - value;
  }
  out = static_cast<uint16_t>(value);
  c.at = p;
  return true;
}

// "%hu%n:%hu%n:%hu%n": hours, then minutes and seconds if a colon leads to them. Answers how
// many numbers were read; the cursor stops after the last one.
int ScanClock(Cursor &c, uint16_t &hh, uint16_t &mm, uint16_t &ss) {
  if (!ScanUnsignedShort(c, hh)) return 0;
  for (uint16_t *field : {&mm, &ss}) {
    if (c.Peek() != ':') return field == &mm ? 1 : 2;
    Cursor next = c;
    ++next.at;
    if (!ScanUnsignedShort(next, *field)) return field == &mm ? 1 : 2;
    c = next;
  }
  return 3;
}

// At least three letters, or a quoted "<...>" of letters, digits and signs.
bool ParseName(Cursor &c) {
  size_t p = c.at;
  while (IsAlpha(p < c.text.size() ? c.text[p] : '\0')) ++p;
  if (p - c.at >= 3) {
    c.at = p;
    return true;
  }
  if (c.Peek() != '<') return false;
  p = c.at + 1;
  const size_t start = p;
  while (p < c.text.size() &&
         (IsAlpha(c.text[p]) || IsDigit(c.text[p]) || c.text[p] == '+' || c.text[p] == '-'))
    ++p;
  if (p >= c.text.size() || c.text[p] != '>' || p - start < 3) return false;
  c.at = p + 1;
  return true;
}

int64_t ClockSeconds(uint16_t hh, uint16_t mm, uint16_t ss) {
  return std::min<int64_t>(ss, 59) + std::min<int64_t>(mm, 59) * 60 + std::min<int64_t>(hh, 24) * 3600;
}

// The offset after a name: west of UTC unless a minus says east. Without digits the standard
// offset fails and the daylight one is an hour ahead of standard.
bool ParseOffset(Cursor &c, PosixTz &tz, bool daylight) {
  const char first = c.Peek();
  if (!daylight && first != '+' && first != '-' && !IsDigit(first)) return false;
  int64_t sign = -1;
  if (first == '+' || first == '-') {
    sign = first == '-' ? 1 : -1;
    ++c.at;
  }
  uint16_t hh = 0, mm = 0, ss = 0;
  Cursor after = c;
  if (ScanClock(after, hh, mm, ss) > 0) {
    (daylight ? tz.daylight : tz.standard).offset = sign * ClockSeconds(hh, mm, ss);
    c = after;
    return true;
  }
  if (!daylight) {
    tz.standard.offset = 0;
    return false;
  }
  tz.daylight.offset = tz.standard.offset + 3600;
  return true;
}

bool ParseRule(Cursor &c, Rule &rule, bool firstDate) {
  if (c.Peek() == ',') ++c.at;
  const char first = c.Peek();
  if (first == 'J' || IsDigit(first)) {
    rule.kind = first == 'J' ? Rule::kJulianDay : Rule::kZeroBasedDay;
    if (first == 'J' && !IsDigit(c.Peek(1))) return false;
    if (first == 'J') ++c.at;
    unsigned long day = 0;
    while (IsDigit(c.Peek())) {
      day = day * 10 + static_cast<unsigned long>(c.Peek() - '0');
      if (day > 365) day = 366;  // beyond every valid value; keeps the sum bounded
      ++c.at;
    }
    if (day > 365 || (rule.kind == Rule::kJulianDay && day == 0)) return false;
    rule.day = static_cast<uint16_t>(day);
  } else if (first == 'M') {
    rule.kind = Rule::kMonthWeekDay;
    Cursor p = c;
    ++p.at;
    bool whole = ScanUnsignedShort(p, rule.month) && p.Peek() == '.';
    if (whole) {
      ++p.at;
      whole = ScanUnsignedShort(p, rule.week) && p.Peek() == '.';
    }
    if (whole) {
      ++p.at;
      whole = ScanUnsignedShort(p, rule.day);
    }
    if (!whole || rule.month < 1 || rule.month > 12 || rule.week < 1 || rule.week > 5 || rule.day > 6)
      return false;
    c = p;
  } else if (first == '\0') {
    // No dates given: the United States rules, as the C library assumes.
    rule.kind = Rule::kMonthWeekDay;
    rule.month = firstDate ? 3 : 11;
    rule.week = firstDate ? 2 : 1;
    rule.day = 0;
  } else {
    return false;
  }
  const char next = c.Peek();
  if (next != '\0' && next != '/' && next != ',') return false;
  if (next != '/') {
    rule.secondsOfDay = 2 * 3600;
    return true;
  }
  ++c.at;
  if (c.Peek() == '\0') return false;
  const bool negative = c.Peek() == '-';
  if (negative) ++c.at;
  uint16_t hh = 2, mm = 0, ss = 0;
  ScanClock(c, hh, mm, ss);
  rule.secondsOfDay = (negative ? -1 : 1) * (hh * 3600 + mm * 60 + ss);
  return true;
}

// The year in UTC of a moment, as gmtime_r gives it, without gmtime_r: that calls tzset, which
// reads the host's TZ (a FIFO there hangs) and /etc/localtime. None where tm_year cannot hold
// the year.
std::optional<int64_t> UtcYear(int64_t when) {
  constexpr int64_t kDay = 86400, kEra = 146097;  // days in 400 years
  const int64_t days = when / kDay - (when % kDay < 0 ? 1 : 0);
  const int64_t z = days + 719468;  // days from 0000-03-01
  const int64_t era = (z >= 0 ? z : z - (kEra - 1)) / kEra;
  const int64_t dayOfEra = z - era * kEra;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (kEra - 1)) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t marchMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  const int64_t year = yearOfEra + era * 400 + (marchMonth >= 10 ? 1 : 0);
  if (year - 1900 < INT_MIN || year - 1900 > INT_MAX) return std::nullopt;
  return year;
}

bool IsLeap(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The moment in UTC at which a rule takes effect in the given year.
int64_t ChangeIn(const Rule &rule, int64_t year) {
  // Both rows of the C library's month table, one after the other as they lie in its memory.
  static constexpr int kMonthStart[26] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365,
                                          0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
  constexpr int64_t kDay = 86400;
  int64_t t = 0;  // the start of the year; glibc takes 1970's for every earlier year
  if (year > 1970) {
    t = ((year - 1970) * 365 + ((year - 1) / 4 - 1970 / 4) - ((year - 1) / 100 - 1970 / 100) +
         ((year - 1) / 400 - 1970 / 400)) *
        kDay;
  }
  const bool leap = IsLeap(year);
  switch (rule.kind) {
    case Rule::kJulianDay:
      t += (rule.day - 1) * kDay;
      if (rule.day >= 60 && leap) t += kDay;
      break;
    case Rule::kZeroBasedDay:
      t += rule.day * kDay;
      break;
    case Rule::kMonthWeekDay: {
      // Only a rule that failed to parse has a month outside 1 to 12, and the C library then
      // indexes its table with it all the same: within the table's two rows the answer is
      // glibc's; beyond them glibc reads what follows, and here such a date is the year's start.
      const int64_t first = (leap ? 13 : 0) + rule.month;
      if (first < 1 || first > 25) break;
      const int *monthStart = &kMonthStart[first];
      t += monthStart[-1] * kDay;
      // Zeller's congruence: the weekday of the first of the month.
      const int64_t m1 = (rule.month + 9) % 12 + 1;
      const int64_t yy0 = rule.month <= 2 ? year - 1 : year;
      const int64_t yy1 = yy0 / 100, yy2 = yy0 % 100;
      int64_t dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
      if (dow < 0) dow += 7;
      int64_t d = rule.day - dow;
      if (d < 0) d += 7;
      for (unsigned i = 1; i < rule.week; ++i) {
        if (d + 7 >= monthStart[0] - monthStart[-1]) break;
        d += 7;
      }
      t += d * kDay;
      break;
    }
  }
  return t - rule.offset + rule.secondsOfDay;
}

}  // namespace

PosixTz ParsePosixTz(std::string_view text) {
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  PosixTz tz;
  Cursor c{text};
  if (!ParseName(c) || !ParseOffset(c, tz, false)) return tz;
  tz.named = true;
  if (c.Peek() == '\0') {
    tz.daylight.offset = tz.standard.offset;  // no daylight saving
    return tz;
  }
  if (ParseName(c)) ParseOffset(c, tz, true);
  if (ParseRule(c, tz.standard, true)) ParseRule(c, tz.daylight, false);
  return tz;
}

std::optional<LocalOffset> PosixTzAt(const PosixTz &tz, int64_t when) {
  const std::optional<int64_t> year = UtcYear(when);
  if (!year) return std::nullopt;
  const int64_t dstStart = ChangeIn(tz.standard, *year);
  const int64_t dstEnd = ChangeIn(tz.daylight, *year);
  // South of the equator daylight saving spans the turn of the year.
  const bool isDst =
      dstStart > dstEnd ? (when < dstEnd || when >= dstStart) : (when >= dstStart && when < dstEnd);
  return LocalOffset{static_cast<int32_t>(isDst ? tz.daylight.offset : tz.standard.offset), isDst};
}

}  // namespace linux_facts
