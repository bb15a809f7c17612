// Hostile input through the plug-in as the host drives it: user-defaults files that are deep,
// bombs, truncated, huge or of the wrong kinds; numbers at every int32 boundary; masks that
// are enormous or odd; amounts at the edges of double. Always a documented value, nothing
// kept, nothing given up twice.
#include <MacPlatform/PropertyList.h>
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fault_world.h"
#include "plugin_test_support.h"
#include "sanitizers.h"
#include "test_files.h"

namespace {

using plugin_test::Call;
using plugin_test::IsNil;
using plugin_test::Text;

class HostileInput : public plugin_test::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(Load());
  }
  // The user defaults from exactly this file content (the locale layer off).
  void UseDefaults(const std::string &xml) {
    path_ = tree_.Write("defaults.plist", xml);
    MPSetDefaultsFile(path_.c_str(), 1);
  }
  void UseUsDefaults() { UseDefaults(plugin_test::DefaultsPlist(faults::UsDefaults())); }
  std::string Format2(double amount, const std::string &positive, const std::string &negative) {
    return Text(Call(*plugin, "CurrencyFormatter", "Format", host::Value::OfDouble(amount),
                     host::Value::OfUtf8(positive), host::Value::OfUtf8(negative)));
  }
  test_files::TempFolder tree_;
  std::string path_;
};

std::string Plist(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// What each user-defaults key shows through, as a registered method.
struct KeyProbe {
  const char *key;
  const char *className;
  const char *method;
  bool array;
};
const KeyProbe kProbes[] = {
    {"NSWeekDayNameArray", "LocaleInfo", "DayName", true},
    {"NSShortWeekDayNameArray", "LocaleInfo", "DayNameAbbrev", true},
    {"NSMonthNameArray", "LocaleInfo", "MonthName", true},
    {"NSShortMonthNameArray", "LocaleInfo", "MonthNameAbbrev", true},
    {"NSAMPMDesignation", "LocaleInfo", "AMDesignator", true},
    {"NSDecimalSeparator", "LocaleInfo", "DecimalPoint", false},
    {"NSThousandsSeparator", "LocaleInfo", "ThousandsSeparator", false},
    {"NSCurrencySymbol", "CurrencyFormatter", "CurrencySymbol", false},
    {"NSInternationalCurrencyString", "CurrencyFormatter", "CurrencyCode", false},
    {"NSPositiveCurrencyFormatString", "CurrencyFormatter", "PositiveCurrencyFormat", false},
    {"NSNegativeCurrencyFormatString", "CurrencyFormatter", "NegativeCurrencyFormat", false},
};

struct Shown {
  bool nil = true;
  std::string text;
  bool operator==(const Shown &) const = default;
};
void PrintTo(const Shown &s, std::ostream *os) {
  *os << (s.nil ? std::string("nil") : "\"" + s.text + "\"");
}

// On a new instance each time, since a formatter keeps what it read.
Shown Probe(host::LoadedPlugin &plugin, const KeyProbe &p) {
  std::vector<host::Value> args;
  if (std::string(p.method).find("Name") != std::string::npos) args.push_back(host::Value::OfInteger(1));
  host::Value v;
  std::string error;
  EXPECT_TRUE(faults::CallOnNewInstance(plugin, p.className, p.method, std::move(args), &v, &error)) << error;
  return {v.string == nullptr, Text(v)};
}

std::string Deep(int depth) {
  std::string xml;
  xml.reserve(depth * 15 + 64);
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return Plist(xml);
}

const char kExternalEntity[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
    "<plist><dict><key>NSCurrencySymbol</key><string>&x;</string></dict></plist>\n";
const char kEntityBomb[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
    "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n]>\n"
    "<plist><dict><key>NSCurrencySymbol</key><string>&i;</string></dict></plist>\n";

// A hostile defaults file leaves every key as absent as a file without it: the answers equal
// those of an empty dictionary, fast, with nothing left alive.
TEST_F(HostileInput, DefaultsFilesThatCannotBeReadGiveTheAbsentValues) {
  UseDefaults(Plist("<dict/>"));
  std::vector<Shown> absent;
  for (const KeyProbe &p : kProbes) absent.push_back(Probe(*plugin, p));

  const std::string valid = plugin_test::DefaultsPlist(faults::UsDefaults());
  struct Case {
    const char *name;
    std::string xml;
  } cases[] = {
      {"nested 100,000 deep", Deep(100000)},
      {"external entity", kExternalEntity},
      {"entity-expansion bomb", kEntityBomb},
      {"truncated in the middle", valid.substr(0, valid.size() / 2)},
      {"truncated before the last close", valid.substr(0, valid.rfind("</plist>"))},
      {"an array at the top", Plist("<array><string>$</string></array>")},
      {"a string at the top", Plist("<string>$</string>")},
      {"no plist at all", "NSCurrencySymbol = $;"},
      {"empty file", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UseDefaults(c.xml);
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(kProbes); ++i)
      EXPECT_EQ(Probe(*plugin, kProbes[i]), absent[i]) << kProbes[i].key;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2) * sanitizers::kTimeScale);
  }
}

TEST_F(HostileInput, EveryPrefixOfADefaultsFileIsRefusedWhole) {
  const std::string valid = plugin_test::DefaultsPlist(faults::UsDefaults());
  size_t end = valid.rfind("</plist>") + std::string("</plist>").size();
  long objects = MPLiveObjectCount();
  for (size_t n = 0; n < end; ++n) {
    const char *why = nullptr;
    CFPropertyListRef list = MPParsePropertyList(reinterpret_cast<const uint8_t *>(valid.data()), n, &why);
    EXPECT_EQ(list, nullptr) << "a prefix of " << n << " bytes was taken as a whole list";
    if (list) CFRelease(list);
  }
  EXPECT_EQ(MPLiveObjectCount(), objects);
}

// Each key holding a value of every other kind, at the top and inside its array: the key
// reads as absent.
TEST_F(HostileInput, DefaultsOfTheWrongKindsReadAsAbsent) {
  UseDefaults(Plist("<dict/>"));
  std::vector<Shown> absent;
  for (const KeyProbe &p : kProbes) absent.push_back(Probe(*plugin, p));
  const char *scalars[] = {"<integer>1</integer>",
                           "<real>1.5</real>",
                           "<true/>",
                           "<false/>",
                           "<data>AAE=</data>",
                           "<date>2001-01-01T00:00:00Z</date>",
                           "<dict/>",
                           "<dict><key>a</key><string>b</string></dict>"};
  for (size_t i = 0; i < std::size(kProbes); ++i) {
    const KeyProbe &p = kProbes[i];
    std::vector<std::string> values(std::begin(scalars), std::end(scalars));
    if (p.array) {
      values.push_back("<string>Sunday</string>");  // a string where an array belongs
      values.push_back("<array/>");                 // an empty array
      for (const char *inner : scalars) {           // arrays of numbers and other kinds
        values.push_back(std::string("<array>") + inner + inner + inner + inner + inner + inner + inner +
                         inner + inner + inner + inner + inner + "</array>");
      }
      values.push_back("<array><array><string>Sunday</string></array></array>");
    } else {
      values.push_back("<array><string>$</string></array>");
      values.push_back("<array/>");
    }
    for (const std::string &value : values) {
      SCOPED_TRACE(std::string(p.key) + " = " + value);
      UseDefaults(Plist("<dict><key>" + std::string(p.key) + "</key>" + value + "</dict>"));
      EXPECT_EQ(Probe(*plugin, p), absent[i]);
    }
  }
}

TEST_F(HostileInput, HundredMegabytesOfWhitespaceAreRefusedInBoundedTime) {
  const std::string path =
      tree_.Write("huge.plist", "<?xml version=\"1.0\"?>\n<plist><dict>" + std::string(100 << 20, ' ') +
                                    "<key>NSCurrencySymbol</key><string>EUR</string></dict></plist>\n");
  MPSetDefaultsFile(path.c_str(), 1);
  auto start = std::chrono::steady_clock::now();
  Shown symbol = Probe(*plugin, kProbes[7]);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * sanitizers::kTimeScale);
  UseDefaults(Plist("<dict/>"));
  EXPECT_EQ(symbol, Probe(*plugin, kProbes[7])) << "the huge file was not refused";
  (void)std::remove(path.c_str());
}

// Numbers at every int32 boundary: a label goes to the system as its low 16 bits (so 1 and
// 65537 agree); days and months outside their range give nil.
TEST_F(HostileInput, NumbersAtEveryInt32Boundary) {
  UseUsDefaults();
  const int32_t numbers[] = {
      INT32_MIN, INT32_MIN + 1, -65536, -32769, -32768,        -1,       0, 1, 7, 8, 12, 13, 32767,
      32768,     65535,         65536,  65537,  INT32_MAX - 1, INT32_MAX};
  for (int32_t n : numbers) {
    SCOPED_TRACE(n);
    int16_t low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFF));
    host::Value name = Call(*plugin, "", "GetLabelString", host::Value::OfInteger(n));
    host::Value colour = Call(*plugin, "", "GetLabelColor", host::Value::OfInteger(n));
    EXPECT_EQ(IsNil(name), low < 0 || low > 7);
    if (low >= 0 && low <= 7) {
      host::Value same = Call(*plugin, "", "GetLabelString", host::Value::OfInteger(low));
      EXPECT_EQ(Text(name), Text(same));
    } else {
      EXPECT_EQ(colour.color, 0u);
    }
    for (const char *method : {"DayName", "DayNameAbbrev"}) {
      EXPECT_EQ(IsNil(Call(*plugin, "LocaleInfo", method, host::Value::OfInteger(n))), n < 1 || n > 7)
          << method;
    }
    for (const char *method : {"MonthName", "MonthNameAbbrev"}) {
      EXPECT_EQ(IsNil(Call(*plugin, "LocaleInfo", method, host::Value::OfInteger(n))), n < 1 || n > 12)
          << method;
    }
  }
}

TEST_F(HostileInput, AmountsAtTheEdgesOfDouble) {
  UseUsDefaults();
  const std::string dblMax =
      "179,769,313,486,231,570,814,527,423,731,704,356,798,070,567,525,844,996,598,917,476,803,157,260,780,"
      "028,538,760,589,558,632,766,878,171,540,458,953,514,382,464,234,321,326,889,464,182,768,467,546,703,"
      "537,516,986,049,910,576,551,282,076,245,490,090,389,328,944,075,868,508,455,133,942,304,583,236,903,"
      "222,948,165,808,559,332,123,348,274,797,826,204,144,723,168,738,177,180,919,299,881,250,404,026,184,"
      "124,858,368";
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double amount;
    std::string text;
  } cases[] = {
      {0.0, "$0.00"},
      {-0.0, "$0.00"},  // negative zero takes the positive mask
      {std::numeric_limits<double>::denorm_min(), "$0.00"},
      {-std::numeric_limits<double>::denorm_min(), "($0.00)"},
      {DBL_MIN, "$0.00"},
      {2147483648.0, "$2,147,483,648.00"},
      {-2147483648.0, "($2,147,483,648.00)"},
      {2147483647.5, "$2,147,483,647.50"},
      {9007199254740992.0, "$9,007,199,254,740,992.00"},
      {-9007199254740992.0, "($9,007,199,254,740,992.00)"},
      {DBL_MAX, "$" + dblMax + ".00"},
      {-DBL_MAX, "($" + dblMax + ".00)"},
      {inf, "$INF"},
      {-inf, "($INF)"},
      {std::nan(""), "$NaN"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    REALobject f = plugin->NewInstance(*plugin->FindClass("CurrencyFormatter"));
    host::Value out;
    std::string error;
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(c.amount));
    ASSERT_TRUE(
        faults::CallOnNewInstance(*plugin, "CurrencyFormatter", "Format", std::move(args), &out, &error));
    plugin->ReleaseInstance(f);
    EXPECT_EQ(Text(out), c.text);
  }
}

// The ledger keeps every dead string for its checks, which a mask of a million characters
// turns into gigabytes; here the count of live strings stands in for it.
class EnormousMasks : public HostileInput {
 protected:
  void SetUp() override {
    HostileInput::SetUp();
    host::StopLedger();
    live_ = host::LiveStringCount();
  }
  void TearDown() override {
    plugin.reset();  // the shared formatter gives up what it kept
    EXPECT_EQ(host::LiveStringCount(), live_) << "strings kept";
    host::StartLedger();
    HostileInput::TearDown();
  }
  long live_ = 0;
};

TEST_F(EnormousMasks, OddAndEnormousMasks) {
  UseUsDefaults();
  struct Case {
    const char *name;
    std::string mask;
    std::string text;  // for 1234.5
  } cases[] = {
      {"a million commas", std::string(1000000, ','), "1234"},
      {"a million points", std::string(1000000, '.'), "1234."},
      {"a million placeholders", std::string(1000000, '#'), "1234"},
      {"only zeros after the point", "." + std::string(100000, '0'), ""},
      {"every mask character", "#0,.$-x", "1234.$-x"},
      {"every mask character, reversed", "x-$.,0#", "x-$1,2,3,4.5"},
      // Literal text and decimal places grow by one joined host string per character, so
      // their cost is quadratic: a tenth of a million characters stays inside a second.
      {"literals", std::string(100000, 'x'), "1234" + std::string(100000, 'x')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    std::string text = Format2(1234.5, c.mask, c.mask);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * sanitizers::kTimeScale);
  }
}

// A mask of many non-ASCII characters in UTF-8 costs work in step with its length, as the same
// mask in UTF-16 does: counted by the host's scans, not timed.
TEST_F(EnormousMasks, Utf8MasksCostWorkInStepWithTheirLength) {
  UseUsDefaults();
  auto work = [&](size_t n) {
    std::string accents;
    for (size_t i = 0; i < n; ++i) accents += "\xC3\xA9";
    long before = host::TextScanCount();
    EXPECT_EQ(Format2(1234.5, "#,##0.00" + accents, "-0"), "1,234.50" + accents);
    return host::TextScanCount() - before;
  };
  long small = work(4000), large = work(40000);
  EXPECT_LT(large, 20 * small) << "ten times the mask took " << large << " against " << small;
}

// A UTF-16 mask holding a lone surrogate: it stays literal text, nothing breaks.
TEST_F(HostileInput, MasksWithUnpairedSurrogates) {
  UseUsDefaults();
  auto utf16 = [](std::u16string units) {
    return host::Value::OfString(
        host::NewString(std::string_view(reinterpret_cast<const char *>(units.data()), units.size() * 2),
                        kREALEncodingUTF16));
  };
  const std::u16string masks[] = {
      u"\xD800", u"\xDC00", u"$#,##0.00\xD800", u"\xDBFF$#,##0.00", u"$#,\xDC00##0.00", u"\xDC00\xD800#",
  };
  for (const std::u16string &mask : masks) {
    for (double amount : {1234.5, -1234.5}) {
      host::Value out = Call(*plugin, "CurrencyFormatter", "Format", host::Value::OfDouble(amount),
                             utf16(mask), utf16(mask));
      EXPECT_FALSE(IsNil(out));
      std::u32string points = host::ToCodePoints(out.string);
      EXPECT_NE(points.find(U'4'), std::u32string::npos) << "the digits are lost";
    }
  }
}

}  // namespace
