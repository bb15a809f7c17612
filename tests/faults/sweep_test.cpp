// Fault-injection sweep over the load path and every registered method: a clean run counts the
// host string allocations and the Core Foundation creations, then every one of them fails in
// turn, then every host entry the run looked up is missing in turn. After each run nothing is
// kept or given up twice, no Core Foundation object made by the run is alive, and the result
// is the clean one or a documented fallback.
#include <CoreFoundation/CoreFoundation.h>
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fault_world.h"
#include "plugin_test_support.h"

namespace {

using host::ValueType;

struct ArgSpec {
  ValueType type;
  int32_t integer = 0;
  double real = 0;
  const char *text = nullptr;
};
ArgSpec I(int32_t v) {
  return {ValueType::kInteger, v, 0, nullptr};
}
ArgSpec D(double v) {
  return {ValueType::kDouble, 0, v, nullptr};
}
ArgSpec S(const char *v) {
  return {ValueType::kString, 0, 0, v};
}
ArgSpec B(bool v) {
  return {ValueType::kBoolean, v ? 1 : 0, 0, nullptr};
}

struct SweepCase {
  std::string className;  // empty: a global method
  std::string method;
  std::vector<ArgSpec> args;
  std::string label() const {
    std::string out = (className.empty() ? "" : className + ".") + method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) out += ", ";
      const ArgSpec &a = args[i];
      out += a.type == ValueType::kString    ? "\"" + std::string(a.text) + "\""
             : a.type == ValueType::kDouble  ? std::to_string(a.real)
             : a.type == ValueType::kBoolean ? (a.integer ? "True" : "False")
                                             : std::to_string(a.integer);
    }
    return out + ")";
  }
};

std::vector<host::Value> MakeArgs(const std::vector<ArgSpec> &specs) {
  std::vector<host::Value> out;
  for (const ArgSpec &a : specs) {
    switch (a.type) {
      case ValueType::kInteger:
        out.push_back(host::Value::OfInteger(a.integer));
        break;
      case ValueType::kDouble:
        out.push_back(host::Value::OfDouble(a.real));
        break;
      case ValueType::kBoolean:
        out.push_back(host::Value::OfBoolean(static_cast<uint8_t>(a.integer)));
        break;
      default:
        out.push_back(host::Value::OfUtf8(a.text));
    }
  }
  return out;
}

std::vector<SweepCase> Cases() {
  std::vector<SweepCase> cases = {
      {"", "GetLabelString", {I(2)}},
      {"", "GetLabelColor", {I(2)}},
      {"", "GetSystemEncoding", {}},
      {"LocaleInfo", "ComputerName", {}},
      {"LocaleInfo", "UserName", {B(true)}},
      {"LocaleInfo", "UserName", {B(false)}},
      {"LocaleInfo", "LocationGMTDelta", {}},
      {"LocaleInfo", "LocationDlsFlag", {}},
      {"LocaleInfo", "LocationLatitude", {}},
      {"LocaleInfo", "LocationLongitude", {}},
      {"LocaleInfo", "IsMetric", {}},
      {"LocaleInfo", "DayName", {I(1)}},
      {"LocaleInfo", "DayNameAbbrev", {I(7)}},
      {"LocaleInfo", "MonthName", {I(1)}},
      {"LocaleInfo", "MonthNameAbbrev", {I(12)}},
      {"LocaleInfo", "DateSeparator", {}},
      {"LocaleInfo", "DecimalPoint", {}},
      {"LocaleInfo", "ThousandsSeparator", {}},
      {"LocaleInfo", "TimeZoneName", {}},
      {"LocaleInfo", "AMDesignator", {}},
      {"LocaleInfo", "PMDesignator", {}},
  };
  for (const char *m : {"PositiveCurrencyFormat", "NegativeCurrencyFormat", "CurrencyCode", "CurrencySymbol",
                        "PositiveCurrencySymbolLeads", "NegativeCurrencySymbolLeads", "NegativeSign",
                        "PositiveSign", "DecimalPoint", "ThousandsSeparator"})
    cases.push_back({"CurrencyFormatter", m, {}});
  for (double amount : {1234567.891, -1234.5, 0.999})
    cases.push_back({"CurrencyFormatter", "Format", {D(amount)}});
  // The compiler's table of masks, each through both signs.
  for (const char *mask :
       {"$#,##0.00", "-$#,##0.00", "($#,##0.00)", "#,##0.00 $", "#,##,##0.00", "#,###,###,##0.00", "#,##,",
        "#,##0", "#,##0.", "0.00.0", "#,##0.0#", "#,##0 .00", "abc", ""}) {
    for (double amount : {1234567.891, -1234567.891})
      cases.push_back({"CurrencyFormatter", "Format", {D(amount), S(mask), S(mask)}});
  }
  return cases;
}

struct Outcome {
  bool called = false;
  ValueType type = ValueType::kNothing;
  bool nil = false;
  std::u32string text;
  std::string bytes;  // as stored, whatever the encoding tag says
  int32_t integer = 0;
  double real = 0;
  uint8_t boolean = 0;
  uint32_t color = 0;
};

long gInjected = 0;
long gByKind[3];    // string allocations, Core Foundation creations, missing entries
long gChanged = 0;  // faulted runs whose result differs from the clean one

// Runs one call and checks the balance; the result, given back, is described in *out.
void RunChecked(host::LoadedPlugin &plugin, const SweepCase &c, Outcome *out) {
  long objects = MPLiveObjectCount();
  long pools = MPLivePoolCount();
  long handles = MPLiveHandleCount();
  host::StartLedger();
  {
    host::Value result;
    std::string error;
    out->called = faults::CallOnNewInstance(plugin, c.className, c.method, MakeArgs(c.args), &result, &error);
    EXPECT_TRUE(out->called) << error;
    out->type = result.type;
    out->nil = result.string == nullptr;
    out->text = host::ToCodePoints(result.string);
    out->bytes = std::string(host::Bytes(result.string));
    out->integer = result.integer;
    out->real = result.real;
    out->boolean = result.boolean;
    out->color = result.color;
  }
  host::LedgerReport report = host::CheckLedger();
  host::StopLedger();
  EXPECT_EQ(report.live, 0) << "strings kept, the first: "
                            << (report.liveTexts.empty() ? std::string() : report.liveTexts.front());
  EXPECT_EQ(report.unlocksOfDead, 0) << "strings given up twice";
  EXPECT_EQ(MPLiveObjectCount(), objects) << "Core Foundation objects left alive or freed twice";
  EXPECT_EQ(MPLivePoolCount(), pools) << "autorelease pools left";
  EXPECT_EQ(MPLiveHandleCount(), handles) << "resource handles left";
}

enum class TextRule { kShorter, kShorterBytes, kAny };

// The clean result, or what a lost piece leaves: nil, 0, false, or a shorter text. A text
// whose encoding could not be set is measured in bytes.
void ExpectFallback(const Outcome &clean, const Outcome &faulted, TextRule rule) {
  ASSERT_EQ(faulted.type, clean.type);
  if (faulted.nil != clean.nil || faulted.bytes != clean.bytes || faulted.integer != clean.integer ||
      faulted.boolean != clean.boolean || faulted.color != clean.color ||
      std::bit_cast<uint64_t>(faulted.real) != std::bit_cast<uint64_t>(clean.real))
    ++gChanged;
  switch (clean.type) {
    case ValueType::kString:
      if (faulted.nil || rule == TextRule::kAny) break;
      if (rule == TextRule::kShorter) {
        EXPECT_LE(faulted.text.size(), clean.text.size())
            << "a fault made \"" << clean.bytes << "\" longer: \"" << faulted.bytes << "\"";
      } else {
        EXPECT_LE(faulted.bytes.size(), clean.bytes.size())
            << "a fault made \"" << clean.bytes << "\" longer: \"" << faulted.bytes << "\"";
      }
      break;
    case ValueType::kInteger:
      EXPECT_TRUE(faulted.integer == clean.integer || faulted.integer == 0) << faulted.integer;
      break;
    case ValueType::kDouble:
      EXPECT_TRUE(faulted.real == clean.real || faulted.real == 0) << faulted.real;
      break;
    case ValueType::kBoolean:
      EXPECT_TRUE(faulted.boolean == clean.boolean || faulted.boolean == 0) << int(faulted.boolean);
      break;
    case ValueType::kColor:
      EXPECT_TRUE(faulted.color == clean.color || faulted.color == 0) << faulted.color;
      break;
    case ValueType::kNothing:
      break;
  }
}

// Names a run looked up, and the global-function declarations it called: the entries that can
// be missing.
std::set<std::string> EntriesSeen() {
  std::set<std::string> names;
  for (const std::string &entry : host::CallLog()) {
    if (entry.starts_with("resolve ")) {
      std::string rest = entry.substr(8);
      names.insert(rest.substr(0, rest.rfind(' ')));
    } else if (entry.starts_with("call ") && entry.find('(') != std::string::npos) {
      names.insert(entry.substr(5));
    }
  }
  return names;
}

// True when the next Core Foundation creation fails, i.e. a fault armed at N was one past the
// run's last creation. The probe's object, if made, is given back.
bool NextCreationFails() {
  CFStringRef probe = CFStringCreateWithCString(nullptr, "probe", kCFStringEncodingUTF8);
  if (!probe) return true;
  CFRelease(probe);
  return false;
}

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::ResetWorld();
    defaults_.emplace(faults::UsDefaults());
  }
  void TearDown() override {
    defaults_.reset();
    plugin_test::ResetWorld();
  }
  std::optional<plugin_test::DefaultsFile> defaults_;
};

void SweepMethod(const SweepCase &c) {
  SCOPED_TRACE(c.label());
  // A fresh module, so the clean run shows every entry its wrappers look up.
  std::unique_ptr<host::LoadedPlugin> plugin = plugin_test::LoadFreshPlugin();
  ASSERT_TRUE(plugin);
  Outcome clean;
  host::EnableCallLog(true);
  host::ClearCallLog();
  long allocations = host::StringAllocationCount();
  RunChecked(*plugin, c, &clean);
  allocations = host::StringAllocationCount() - allocations;
  std::set<std::string> entries = EntriesSeen();
  host::EnableCallLog(false);
  ASSERT_TRUE(clean.called);

  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("string allocation " + std::to_string(n) + " fails");
    host::FailStringAllocationAt(n);
    Outcome faulted;
    RunChecked(*plugin, c, &faulted);
    host::FailStringAllocationAt(0);
    ++gInjected, ++gByKind[0];
    ExpectFallback(clean, faulted, TextRule::kShorter);
  }
  for (long n = 1;; ++n) {
    SCOPED_TRACE("Core Foundation creation " + std::to_string(n) + " fails");
    MPFailCreationAt(n);
    Outcome faulted;
    RunChecked(*plugin, c, &faulted);
    bool beyond = NextCreationFails();
    MPFailCreationAt(0);
    if (beyond) break;
    ++gInjected, ++gByKind[1];
    ExpectFallback(clean, faulted, TextRule::kShorter);
  }
  for (const std::string &name : entries) {
    SCOPED_TRACE("host entry missing: " + name);
    std::unique_ptr<host::LoadedPlugin> fresh = plugin_test::LoadFreshPlugin();
    ASSERT_TRUE(fresh);
    host::SetMissingEntries({name});
    Outcome faulted;
    RunChecked(*fresh, c, &faulted);
    host::SetMissingEntries({});
    ++gInjected, ++gByKind[2];
    // Without the host's comparison every mask character is literal text, by design; without
    // its encoding entry texts keep their bytes untagged and the host joins them as it can.
    bool anyText = name == "RuntimeStringCompare" || name == "REALSetStringEncoding";
    ExpectFallback(clean, faulted, anyText ? TextRule::kAny : TextRule::kShorterBytes);
  }
}

struct LoadOutcome {
  bool loaded = false;
  size_t globals = 0, classes = 0;
  long objectsKept = 0;
};

// One load of a fresh module copy, balance checked; the Carbon bundle that a load keeps for
// good is the only Core Foundation object allowed to stay.
LoadOutcome LoadChecked() {
  LoadOutcome out;
  long objects = MPLiveObjectCount();
  host::StartLedger();
  {
    std::string error;
    std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(plugin_test::PluginPath(), true, &error);
    out.loaded = plugin != nullptr;
    if (plugin) {
      out.globals = plugin->Globals().size();
      out.classes = plugin->Classes().size();
    } else {
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
  host::LedgerReport report = host::CheckLedger();
  host::StopLedger();
  EXPECT_TRUE(report.Balanced()) << report.live << " kept, " << report.unlocksOfDead << " given up twice";
  out.objectsKept = MPLiveObjectCount() - objects;
  return out;
}

void ExpectLoadFallback(const LoadOutcome &clean, const LoadOutcome &faulted) {
  EXPECT_LE(faulted.objectsKept, clean.objectsKept) << "a faulted load left more alive than a clean one";
  EXPECT_GE(faulted.objectsKept, 0) << "a faulted load freed what it did not make";
  EXPECT_LE(faulted.globals, clean.globals);
  EXPECT_LE(faulted.classes, clean.classes);
}

TEST_F(FaultSweep, LoadPathAndEveryMethodSurviveEveryFault) {
  host::EnableCallLog(true);
  host::ClearCallLog();
  long allocations = host::StringAllocationCount();
  LoadOutcome clean = LoadChecked();
  allocations = host::StringAllocationCount() - allocations;
  std::set<std::string> entries = EntriesSeen();
  host::EnableCallLog(false);
  ASSERT_TRUE(clean.loaded);
  EXPECT_LE(clean.objectsKept, 1) << "a load keeps the Carbon bundle and nothing else";
  {
    SCOPED_TRACE("load path");
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE("string allocation " + std::to_string(n) + " fails");
      host::FailStringAllocationAt(n);
      LoadOutcome faulted = LoadChecked();
      host::FailStringAllocationAt(0);
      ++gInjected, ++gByKind[0];
      ExpectLoadFallback(clean, faulted);
    }
    for (long n = 1;; ++n) {
      SCOPED_TRACE("Core Foundation creation " + std::to_string(n) + " fails");
      MPFailCreationAt(n);
      LoadOutcome faulted = LoadChecked();
      bool beyond = NextCreationFails();
      MPFailCreationAt(0);
      if (beyond) break;
      ++gInjected, ++gByKind[1];
      ExpectLoadFallback(clean, faulted);
    }
    for (const std::string &name : entries) {
      SCOPED_TRACE("host entry missing: " + name);
      host::SetMissingEntries({name});
      LoadOutcome faulted = LoadChecked();
      host::SetMissingEntries({});
      ++gInjected, ++gByKind[2];
      ExpectLoadFallback(clean, faulted);
    }
  }
  for (const SweepCase &c : Cases()) SweepMethod(c);
  std::printf(
      "fault sweep: %ld faults injected (%ld failed string allocations, %ld failed Core Foundation "
      "creations, %ld missing host entries; %ld changed a result), %s\n",
      gInjected, gByKind[0], gByKind[1], gByKind[2], gChanged,
      ::testing::Test::HasFailure() ? "with failures above" : "every one survived");
  RecordProperty("faults_injected", static_cast<int>(gInjected));
}

}  // namespace
