// Sixteen threads call the plug-in at once, compiled and interpreted, on instances of their own
// and on the shared ones behind a lock, while another thread steps the locale and the zone
// through the platform's settings and rewrites the defaults file by rename. Every answer is the
// one a single thread gets for a setting in force while the call ran; strings made on one thread
// are unlocked on another; at the end no host string and no Core Foundation object is left.
#include <MacPlatform/Settings.h>
#include <gtest/gtest.h>
#include <host/binding.h>
#include <host/plugin.h>
#include <host/strings.h>
#include <host/test_facilities.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugin_test_support.h"
#include "test_files.h"

namespace {

constexpr int kThreads = 16;

long CallsPerThread() {
  const char *set = std::getenv("RBHOST_STRESS_CALLS");
  const long n = set ? std::strtol(set, nullptr, 10) : 0;
  return n > 0 ? n : 5000;
}

// The settings stepped through: each step changes one of locale, zone and file, in turn, so
// every one of the eight combinations is in force at some time.
const char *const kLocales[2] = {"de_DE.UTF-8", "ja_JP.UTF-8"};
const char *const kZones[2] = {"Asia/Tokyo", "America/Phoenix"};
const std::vector<plugin_test::DefaultsEntry> kFiles[2] = {
    {},
    {{"NSDecimalSeparator", std::string("!")},
     {"NSWeekDayNameArray", std::vector<std::string>{"S0", "M1", "T2", "W3", "T4", "F5", "S6"}}}};
constexpr int kSettings = 8;

struct Setting {
  int locale, zone, file;
  int Index() const { return locale * 4 + zone * 2 + file; }
};
// The setting in force after a number of steps.
Setting SettingAfter(long steps) {
  auto toggles = [&](long component) { return steps > component ? (steps - component + 2) / 3 : 0; };
  return Setting{static_cast<int>(toggles(0) % 2), static_cast<int>(toggles(1) % 2),
                 static_cast<int>(toggles(2) % 2)};
}

// What one thread gets under one setting.
struct Answers {
  std::string format, negative, format2, decimal, thousands, zone;
  std::array<std::string, 7> days;
  std::array<std::string, 12> months;
  int32_t delta = 0;
};

using FormatFn = REALstring(REALobject, double);
using Format2Fn = REALstring(REALobject, double, REALstring, REALstring);
using NameFn = REALstring(REALobject, int32_t);
using TextFn = REALstring(REALobject);
using DeltaFn = int32_t(REALobject);

struct Bindings {
  std::optional<host::CompiledMethod<FormatFn>> format;
  std::optional<host::CompiledMethod<Format2Fn>> format2;
  std::optional<host::CompiledMethod<NameFn>> day, month;
  std::optional<host::CompiledMethod<TextFn>> decimal, thousands, zone;
  std::optional<host::CompiledMethod<DeltaFn>> delta;
};

std::string Take(REALstring s) {
  host::StringRef held(s);
  return host::ToUtf8(held.Get());
}

class Stress : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::ResetWorld();
    file = folder.Path() + "/defaults.plist";
    WriteFile(0);
    MPSetDefaultsFile(file.c_str(), 0);
    std::string error;
    plugin = host::LoadPlugin(plugin_test::PluginPath(), false, &error);
    ASSERT_TRUE(plugin) << error;
    formatter = plugin->FindClass("CurrencyFormatter");
    info = plugin->FindClass("LocaleInfo");
    ASSERT_TRUE(formatter && info);
    b.format = host::Bind<FormatFn>(*plugin, "CurrencyFormatter", "Format", &error);
    b.format2 = host::Bind<Format2Fn>(*plugin, "CurrencyFormatter", "Format", &error);
    b.day = host::Bind<NameFn>(*plugin, "LocaleInfo", "DayName", &error);
    b.month = host::Bind<NameFn>(*plugin, "LocaleInfo", "MonthName", &error);
    b.decimal = host::Bind<TextFn>(*plugin, "LocaleInfo", "DecimalPoint", &error);
    b.thousands = host::Bind<TextFn>(*plugin, "LocaleInfo", "ThousandsSeparator", &error);
    b.zone = host::Bind<TextFn>(*plugin, "LocaleInfo", "TimeZoneName", &error);
    b.delta = host::Bind<DeltaFn>(*plugin, "LocaleInfo", "LocationGMTDelta", &error);
    ASSERT_TRUE(b.format && b.format2 && b.day && b.month && b.decimal && b.thousands && b.zone && b.delta)
        << error;
    positive = host::NewUtf8String("#,##0.00 X");
    negative = host::NewUtf8String("-#,##0.00 X");
  }
  void TearDown() override {
    host::UnlockString(positive);
    host::UnlockString(negative);
    plugin.reset();
    MPSettingsReset();
  }

  // The defaults file rewritten whole, then put in place by rename, as an editor saves it.
  void WriteFile(int which) {
    const std::string next = folder.Write("next.plist", plugin_test::DefaultsPlist(kFiles[which]));
    ASSERT_EQ(std::rename(next.c_str(), file.c_str()), 0);
  }
  void Apply(Setting s) {
    MPSetLocale(kLocales[s.locale], "stress");
    MPSetTimeZone(kZones[s.zone], "stress");
    WriteFile(s.file);
  }
  void Step(long step) {
    const Setting s = SettingAfter(step + 1);
    switch (step % 3) {
      case 0:
        MPSetLocale(kLocales[s.locale], "stress");
        break;
      case 1:
        MPSetTimeZone(kZones[s.zone], "stress");
        break;
      default:
        WriteFile(s.file);
    }
  }

  Answers AnswersNow() {
    Answers a;
    REALobject f = plugin->NewInstance(*formatter);
    REALobject i = plugin->NewInstance(*info);
    a.format = Take((*b.format)(f, 1234.5).Release());
    a.negative = Take((*b.format)(f, -1234.5).Release());
    a.format2 = Take((*b.format2)(f, 1234.5, positive, negative).Release());
    a.decimal = Take((*b.decimal)(i).Release());
    a.thousands = Take((*b.thousands)(i).Release());
    a.zone = Take((*b.zone)(i).Release());
    a.delta = (*b.delta)(i);
    for (int d = 0; d < 7; ++d) a.days[d] = Take((*b.day)(i, d + 1).Release());
    for (int m = 0; m < 12; ++m) a.months[m] = Take((*b.month)(i, m + 1).Release());
    plugin->ReleaseInstance(f);
    plugin->ReleaseInstance(i);
    return a;
  }

  test_files::TempFolder folder;
  std::string file;
  std::unique_ptr<host::LoadedPlugin> plugin;
  const host::RegisteredClass *formatter = nullptr;
  const host::RegisteredClass *info = nullptr;
  Bindings b;
  REALstring positive = nullptr, negative = nullptr;
};

const host::RegisteredMethod *MethodOf(const host::RegisteredClass &cls, std::string_view name,
                                       size_t count) {
  for (const host::RegisteredMethod &m : cls.methods)
    if (m.declaration.name == name && m.declaration.parameters.size() == count) return &m;
  return nullptr;
}

TEST_F(Stress, EveryAnswerIsASingleThreadAnswerOfASettingInForce) {
  // What a single thread gets under each setting, the step count that brings it about aside.
  std::array<Answers, kSettings> expected;
  for (int s = 0; s < kSettings; ++s) {
    Apply(Setting{s / 4, s / 2 % 2, s % 2});
    expected[static_cast<size_t>(s)] = AnswersNow();
  }
  EXPECT_NE(expected[0].format, expected[4].format) << "the locales must tell apart";
  EXPECT_NE(expected[0].zone, expected[2].zone);
  EXPECT_NE(expected[0].days[1], expected[1].days[1]) << "the file must tell apart";
  Apply(SettingAfter(0));

  // The shared instances, made now under the first setting, and the interpreted methods.
  // A formatter reads each of its values on first use and keeps it: these are read now.
  REALobject sharedFormatter = plugin->SharedInstance("CurrencyFormatter");
  const std::string sharedFormat = Take((*b.format)(sharedFormatter, 1234.5).Release());
  EXPECT_EQ(sharedFormat, expected[0].format);
  EXPECT_EQ(Take((*b.format)(sharedFormatter, -1234.5).Release()), expected[0].negative);
  EXPECT_EQ(Take((*b.format2)(sharedFormatter, 1234.5, positive, negative).Release()), expected[0].format2);
  (void)plugin->SharedInstance("LocaleInfo");
  const host::RegisteredMethod *formatMethod = MethodOf(*formatter, "Format", 1);
  const host::RegisteredMethod *dayMethod = MethodOf(*info, "DayName", 1);
  const host::RegisteredMethod *zoneMethod = MethodOf(*info, "TimeZoneName", 0);
  const host::RegisteredMethod *deltaMethod = MethodOf(*info, "LocationGMTDelta", 0);
  ASSERT_TRUE(formatMethod && dayMethod && zoneMethod && deltaMethod);

  const long liveStrings = host::LiveStringCount();
  const long liveObjects = MPLiveObjectCount();
  const long calls = CallsPerThread();

  std::atomic<long> started{0}, finished{0};  // steps of the changer begun and done
  std::atomic<int> working{kThreads};
  std::atomic<long> wrong{0}, handedOver{0}, callsMade{0};
  std::mutex firstWrongLock;
  std::string firstWrong;
  std::mutex sharedLock;  // the shared instances are used by one thread at a time
  std::mutex handLock;
  std::vector<std::pair<int, REALstring>> handed;  // strings made by one thread, for another to unlock

  std::thread changer([&] {
    for (long step = 0; working > 0; ++step) {
      started = step + 1;
      Step(step);
      finished = step + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  auto worker = [&](int self) {
    auto fail = [&](const std::string &what) {
      if (++wrong == 1) {
        std::lock_guard<std::mutex> guard(firstWrongLock);
        firstWrong = what;
      }
    };
    // True when some setting in force from `from` steps to `to` steps gives that answer.
    auto inForce = [&](long from, long to, auto &&answerOf, const auto &answer) {
      if (to - from >= kSettings) to = from + kSettings;
      for (long g = from; g <= to; ++g)
        if (answerOf(expected[static_cast<size_t>(SettingAfter(g).Index())]) == answer) return true;
      return false;
    };
    auto handOver = [&](REALstring s) {
      std::lock_guard<std::mutex> guard(handLock);
      handed.emplace_back(self, s);
      for (size_t k = 0; k < handed.size(); ++k) {
        if (handed[k].first == self) continue;
        host::UnlockString(handed[k].second);  // made on another thread
        handed.erase(handed.begin() + static_cast<long>(k));
        ++handedOver;
        break;
      }
    };

    REALobject ownInfo = plugin->NewInstance(*info);
    REALobject ownFormatter = nullptr;
    std::string ownFormat;  // the answer of this formatter, fixed when it was made
    long madeFrom = 0, madeTo = 0;
    for (long n = 0; n < calls; ++n) {
      // A new formatter now and then. It reads each value on first use and keeps it, so one
      // whose first uses met a change may hold values of two settings (reads, each whole, one
      // before the change and one after): one made while the settings stood still is kept.
      while (n % 1000 == 0) {
        if (ownFormatter) plugin->ReleaseInstance(ownFormatter);
        madeFrom = finished;
        ownFormatter = plugin->NewInstance(*formatter);
        ownFormat = Take((*b.format)(ownFormatter, 1234.5).Release());
        const std::string ownNegative = Take((*b.format)(ownFormatter, -1234.5).Release());
        const std::string ownFormat2 = Take((*b.format2)(ownFormatter, 1234.5, positive, negative).Release());
        madeTo = started;
        if (madeTo != madeFrom) continue;
        const Answers &a = expected[static_cast<size_t>(SettingAfter(madeFrom).Index())];
        if (ownFormat != a.format || ownNegative != a.negative || ownFormat2 != a.format2) {
          fail(std::string("a new formatter: ")
                   .append(ownFormat)
                   .append(", ")
                   .append(ownNegative)
                   .append(", ")
                   .append(ownFormat2));
        }
        break;
      }
      const long from = finished;
      const int op = static_cast<int>(n % 12);
      const int32_t k = static_cast<int32_t>(n % 7);
      std::string text;
      int32_t number = 0;
      switch (op) {
        case 0: {
          host::StringRef r = (*b.format)(ownFormatter, 1234.5);
          if (host::ToUtf8(r.Get()) != ownFormat)
            fail("Format on the thread's formatter: " + host::ToUtf8(r.Get()));
          if (n % 24 == 0) handOver(r.Release());
          continue;
        }
        case 1:
          text = Take((*b.format2)(ownFormatter, 1234.5, positive, negative).Release());
          if (!inForce(
                  madeFrom, madeTo, [](const Answers &a) { return a.format2; }, text))
            fail("Format2: " + text);
          continue;
        case 2: {
          host::StringRef r = (*b.day)(ownInfo, k + 1);
          text = host::ToUtf8(r.Get());
          if (n % 5 == 0) handOver(r.Release());
          break;
        }
        case 3:
          text = Take((*b.month)(ownInfo, k + 1).Release());
          break;
        case 4:
          text = Take((*b.decimal)(ownInfo).Release());
          break;
        case 5:
          text = Take((*b.thousands)(ownInfo).Release());
          break;
        case 6:
          text = Take((*b.zone)(ownInfo).Release());
          break;
        case 7:
          number = (*b.delta)(ownInfo);
          break;
        case 8: {  // interpreted, on the thread's own instance
          host::Value day;
          host::Value args[1] = {host::Value::OfInteger(k + 1)};
          std::string error;
          if (!plugin->Call(ownInfo, *info, *dayMethod, args, &day, &error)) fail(error);
          text = host::ToUtf8(day.string);
          break;
        }
        case 9: {  // interpreted, by name on the shared instance
          std::lock_guard<std::mutex> guard(sharedLock);
          host::Value delta;
          std::string error;
          if (!plugin->Call("LocaleInfo", "LocationGMTDelta", {}, &delta, &error)) fail(error);
          number = delta.integer;
          break;
        }
        case 10: {  // compiled and interpreted on the shared formatter: made under the first setting
          std::lock_guard<std::mutex> guard(sharedLock);
          host::Value amount;
          host::Value args[1] = {host::Value::OfDouble(1234.5)};
          std::string error;
          if (!plugin->Call("CurrencyFormatter", "Format", args, &amount, &error)) fail(error);
          if (host::ToUtf8(amount.string) != sharedFormat)
            fail("shared Format: " + host::ToUtf8(amount.string));
          text = Take((*b.format)(plugin->SharedInstance("CurrencyFormatter"), -1234.5).Release());
          if (text != expected[0].negative) fail("shared Format of a negative amount: " + text);
          continue;
        }
        default: {  // interpreted zone name on the thread's own instance
          host::Value zone;
          std::string error;
          if (!plugin->Call(ownInfo, *info, *zoneMethod, {}, &zone, &error)) fail(error);
          text = host::ToUtf8(zone.string);
          break;
        }
      }
      const long to = started;
      bool ok = false;
      switch (op) {
        case 2:
        case 8:
          ok = inForce(
              from, to, [&](const Answers &a) { return a.days[static_cast<size_t>(k)]; }, text);
          break;
        case 3:
          ok = inForce(
              from, to, [&](const Answers &a) { return a.months[static_cast<size_t>(k)]; }, text);
          break;
        case 4:
          ok = inForce(
              from, to, [](const Answers &a) { return a.decimal; }, text);
          break;
        case 5:
          ok = inForce(
              from, to, [](const Answers &a) { return a.thousands; }, text);
          break;
        case 6:
        case 11:
          ok = inForce(
              from, to, [](const Answers &a) { return a.zone; }, text);
          break;
        default:  // 7, 9
          ok = inForce(
              from, to, [](const Answers &a) { return a.delta; }, number);
      }
      if (!ok) {
        std::string window;
        for (long g = from; g <= std::min(to, from + kSettings); ++g)
          window += " " + std::to_string(SettingAfter(g).Index());
        fail("call " + std::to_string(op) + ": " + (op == 7 || op == 9 ? std::to_string(number) : text) +
             " after steps " + std::to_string(from) + " to " + std::to_string(to) + " (settings" + window +
             ")");
      }
    }
    callsMade += calls;
    plugin->ReleaseInstance(ownFormatter);
    plugin->ReleaseInstance(ownInfo);
    --working;
  };

  std::vector<std::thread> workers;
  workers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) workers.emplace_back(worker, t);
  for (std::thread &t : workers) t.join();
  changer.join();
  for (auto &[maker, s] : handed) host::UnlockString(s);
  handed.clear();

  EXPECT_EQ(wrong, 0) << "first wrong answer: " << firstWrong;
  EXPECT_GT(finished, 3) << "the settings changed while the threads ran";
  EXPECT_EQ(host::LiveStringCount(), liveStrings);
  EXPECT_EQ(MPLiveObjectCount(), liveObjects);
  EXPECT_EQ(MPLivePoolCount(), 0);
  std::printf(
      "stress: %d threads x %ld calls = %ld calls; %ld changes of setting; %ld strings handed over; "
      "live host strings %ld (baseline %ld), live CF objects %ld (baseline %ld)\n",
      kThreads, calls, callsMade.load(), finished.load(), handedOver.load(), host::LiveStringCount(),
      liveStrings, MPLiveObjectCount(), liveObjects);
}

// The same module loaded again by path runs its entry again, which fills its slots and words
// again: threads calling it meanwhile see the same answers, and nothing they read is torn.
TEST_F(Stress, LoadingTheModuleAgainWhileThreadsCallIt) {
  auto metric = host::Bind<uint8_t(REALobject)>(*plugin, "LocaleInfo", "IsMetric", nullptr);
  ASSERT_TRUE(metric);
  REALobject probe = plugin->NewInstance(*info);
  const uint8_t expectedMetric = (*metric)(probe);
  const std::string expectedFormat = [&] {
    REALobject f = plugin->NewInstance(*formatter);
    std::string text = Take((*b.format)(f, 1234.5).Release());
    plugin->ReleaseInstance(f);
    return text;
  }();
  plugin->ReleaseInstance(probe);
  std::atomic<bool> loading{true};
  std::atomic<long> wrong{0}, calls{0};
  std::vector<std::thread> callers;
  callers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      REALobject i = plugin->NewInstance(*info);
      REALobject f = plugin->NewInstance(*formatter);
      while (loading) {
        if ((*metric)(i) != expectedMetric) ++wrong;
        if (Take((*b.format)(f, 1234.5).Release()) != expectedFormat) ++wrong;
        ++calls;
      }
      plugin->ReleaseInstance(f);
      plugin->ReleaseInstance(i);
    });
  }
  while (calls < 100) std::this_thread::yield();  // every load meets calls under way
  const long before = calls;
  // On a busy machine 200 loads may all pass before a caller is scheduled again: load on
  // until calls were made meanwhile, for a while at most.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int n = 0; n < 200 || (calls == before && std::chrono::steady_clock::now() < giveUp); ++n) {
    std::string error;
    std::unique_ptr<host::LoadedPlugin> again = host::LoadPlugin(plugin_test::PluginPath(), false, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Classes().size(), plugin->Classes().size());
  }
  const long during = calls;
  loading = false;
  for (std::thread &t : callers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(during, before) << "the calls went on through the loads";
}

// What a plug-in does with strings, on many threads at once through the resolver: build, join,
// unlock; some built on one thread and joined and unlocked on another. Every join is right and
// no string is left.
TEST(HostStrings, BuildJoinAndUnlockOnManyThreadsThroughTheResolver) {
  REALResolver resolver = host::Resolver();
  auto build = reinterpret_cast<REALBuildStringProc>(resolver("REALBuildString"));
  auto add = reinterpret_cast<REALAddStringProc>(resolver("RuntimeAddString"));
  auto unlock = reinterpret_cast<REALUnlockStringProc>(resolver("REALUnlockString"));
  ASSERT_TRUE(build && add && unlock);
  const long before = host::LiveStringCount();
  constexpr int kJoiners = 8, kJoins = 20000;
  std::atomic<long> wrong{0};
  std::mutex lock;
  std::vector<REALstring> shelf;  // built by one thread, taken by another
  std::vector<std::thread> threads;
  threads.reserve(kJoiners);
  for (int t = 0; t < kJoiners; ++t) {
    threads.emplace_back([&, t] {
      const std::string mine = "thread " + std::to_string(t) + ":";
      for (int n = 0; n < kJoins; ++n) {
        const std::string number = std::to_string(n);
        REALstring a = build(mine.data(), static_cast<int32_t>(mine.size()));
        REALstring b = build(number.data(), static_cast<int32_t>(number.size()));
        REALstring joined = add(a, b);
        if (host::ToUtf8(joined) != mine + number) ++wrong;
        unlock(a);
        unlock(b);
        REALstring other = nullptr;
        {
          std::lock_guard<std::mutex> guard(lock);
          shelf.push_back(joined);
          if (shelf.size() > 4) {
            other = shelf.front();
            shelf.erase(shelf.begin());
          }
        }
        if (other) {
          REALstring longer = add(other, other);  // a string of another thread's making
          const std::string text = host::ToUtf8(other);
          if (host::ToUtf8(longer) != text + text) ++wrong;
          unlock(longer);
          unlock(other);
        }
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (REALstring s : shelf) unlock(s);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(host::LiveStringCount(), before);
}

}  // namespace
