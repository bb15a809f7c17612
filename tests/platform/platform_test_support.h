// Shared by the platform tests: a clean simulated system for every test, and owned references.
#ifndef PLATFORM_TEST_SUPPORT_H
#define PLATFORM_TEST_SUPPORT_H

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.h>
#include <MacPlatform/Settings.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs each test between two counts of live objects and supplies the helpers that tests use to
// send messages and inspect results. SetUp resets the settings before taking its count, and
// TearDown compares against that count before resetting again. A test must therefore release
// whatever it owns, including values from Read, before it ends. A fixture that overrides TearDown
// has to call this one to keep the check.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MPSettingsReset();
    liveBefore_ = MPLiveObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(MPLiveObjectCount(), liveBefore_) << "objects made by the test are still alive";
    MPSettingsReset();
  }
  long liveBefore_ = 0;
};

inline std::u16string Units(CFStringRef s) {
  std::u16string out(static_cast<size_t>(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRange{0, CFStringGetLength(s)}, reinterpret_cast<UniChar *>(out.data()));
  return out;
}

inline std::string Utf8(CFTypeRef s) {
  if (!s || CFGetTypeID(s) != CFStringGetTypeID()) return "<not a string>";
  // Length is in UTF-16 units, none of which needs more than 4 bytes in UTF-8; the extra byte
  // holds the terminator, so "Montag" gets 6 * 4 + 1 = 25.
  std::vector<char> buf(static_cast<size_t>(CFStringGetLength(static_cast<CFStringRef>(s))) * 4 + 1);
  if (!CFStringGetCString(static_cast<CFStringRef>(s), buf.data(), static_cast<CFIndex>(buf.size()),
                          kCFStringEncodingUTF8))
    return "<no UTF-8>";
  return buf.data();
}

inline std::vector<std::string> Events() {
  std::vector<std::string> out;
  for (size_t i = 0; i < MPEventLogCount(); ++i) out.push_back(MPEventLogEntry(i));
  return out;
}

inline id AsId(const void *r) {
  return reinterpret_cast<id>(const_cast<void *>(r));
}
inline id Msg(const void *r, const char *sel) {
  return objc_msgSend(AsId(r), sel_registerName(sel));
}
inline id Msg(const void *r, const char *sel, const void *arg) {
  return objc_msgSend(AsId(r), sel_registerName(sel), arg);
}

// One user-defaults read, the way the plug-in reads: pool, defaults, key, retain, release the
// pool. The caller owns the value.
inline CFTypeRef Read(NSString *key, const char *sel = "objectForKey:") {
  id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  id defaults = Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults");
  id value = Msg(defaults, sel, key);
  // Retained before the pool goes, so the caller's reference doesn't depend on the pool. For an
  // absent key value is nil, and nil is returned.
  Msg(value, "retain");
  Msg(pool, "release");
  return value;
}

// Warnings handed to the platform's warning channel while it lives.
class CollectedWarnings {
 public:
  // The handler keeps this object's address, hence no copying. The destructor clears the handler
  // and doesn't restore an earlier one, so collectors can't be nested.
  CollectedWarnings() { MPSetWarningHandler(&CollectedWarnings::Take, this); }
  ~CollectedWarnings() { MPSetWarningHandler(nullptr, nullptr); }
  CollectedWarnings(const CollectedWarnings &) = delete;
  CollectedWarnings &operator=(const CollectedWarnings &) = delete;
  std::vector<std::string> lines;

 private:
  static void Take(const char *message, void *self) {
    static_cast<CollectedWarnings *>(self)->lines.emplace_back(message);
  }
};

#endif
