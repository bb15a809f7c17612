// Gestalt, labels, resources, the machine location, metric queries and identity.
#include <Carbon/Carbon.h>

#include <cstring>
#include <string>

#include "platform_test_support.h"

namespace {

// These tests plant a setting in the platform layer with an MPSet or MPOverride call, then ask the
// matching Carbon or Core Foundation call and compare the answer. The settings stay in force from
// one step to the next, so inside a test each setter has to come before the call that reads it,
// and later steps build on earlier ones. Failure paths are switched on the same way, by a flag
// that says the thing is absent or fails. The fixture adds one check on top of its base: a test
// must have released its resource handles by the time it ends.
class Carbon : public PlatformTest {
 protected:
  void TearDown() override {
    // Counted before the base teardown runs, so the figure is what the test body left behind. An
    // EXPECT rather than an ASSERT lets the base teardown run even when handles leaked.
    EXPECT_EQ(MPLiveHandleCount(), 0) << "resource handles never given back";
    PlatformTest::TearDown();
  }
};

TEST_F(Carbon, GestaltAnswersTheVersionSettingOrFails) {
  SInt32 v = 0;
  EXPECT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1058);
  MPSetSystemVersion(0x1039);
  EXPECT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1039);
  MPSetGestaltFails(1);
  // A value no version setting here uses, so a write by the failing call would show.
  v = 7;
  EXPECT_NE(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 7) << "a failed Gestalt wrote its response";
  MPSetGestaltFails(0);
  // The failure switch is off again, so this error comes from the selector itself.
  EXPECT_EQ(Gestalt(0x61626364, &v), gestaltUndefSelectorErr);
}

TEST_F(Carbon, LabelsZeroToSevenAndNothingFilledForOthers) {
  const char *names[] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
  for (SInt16 n = 0; n < 8; ++n) {
    RGBColor c{1, 2, 3};
    Str255 name;
    ASSERT_EQ(GetLabel(n, &c, name), noErr);
    // A Str255 holds its length in byte 0 and has no NUL to stop at, so the text is built from
    // name + 1 with that length.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), names[n]);
  }
  // The two neighbours of the valid range 0 to 7 and the two ends of SInt16.
  for (SInt16 n : {SInt16(-1), SInt16(8), SInt16(-32768), SInt16(32767)}) {
    RGBColor c{1, 2, 3};
    Str255 name;
    // Marks the length byte: with the colour preset to 1, 2, 3, a refused label must leave both
    // outputs as they were.
    name[0] = 0xAA;
    EXPECT_EQ(GetLabel(n, &c, name), paramErr) << n;
    EXPECT_EQ(c.red, 1);
    EXPECT_EQ(c.blue, 3);
    EXPECT_EQ(name[0], 0xAA);
  }
  std::string longName(300, 'x');
  MPSetLabel(3, reinterpret_cast<const unsigned char *>(longName.data()), longName.size(), 0xFFFF, 0x8000,
             0x0101);
  RGBColor c;
  Str255 name;
  ASSERT_EQ(GetLabel(3, &c, name), noErr);
  EXPECT_EQ(name[0], 255);  // cut at what a length byte can say
  EXPECT_EQ(c.red, 0xFFFF);
  EXPECT_EQ(c.green, 0x8000);
  EXPECT_EQ(c.blue, 0x0101);
  // A null pointer with length 0 is an accepted name and gives an empty Pascal string, not an
  // error.
  MPSetLabel(4, nullptr, 0, 0, 0, 0);
  ASSERT_EQ(GetLabel(4, &c, name), noErr);
  EXPECT_EQ(name[0], 0);
}

TEST_F(Carbon, ComputerNameResourceIsAPascalStringOfTheName) {
  MPOverrideMachineName(1, "Kitchen Mac");
  Handle h = GetResource(kComputerNameResType, kComputerNameResID);
  ASSERT_NE(h, nullptr);
  // Locked while *h is read, since the block behind an unlocked handle may move.
  HLock(h);
  EXPECT_EQ((*h)[0], 11);
  EXPECT_EQ(std::string(*h + 1, 11), "Kitchen Mac");
  HUnlock(h);
  ReleaseResource(h);

  // 200 does not fit a signed char, so the length byte is read back through uint8_t. The machine
  // name set above is still in force, which shows that the classic bytes win over it.
  std::string bytes(200, '\xC4');
  MPOverrideClassicName(1, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  h = GetResource(kComputerNameResType, kComputerNameResID);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(static_cast<uint8_t>((*h)[0]), 200);
  EXPECT_EQ(std::string(*h + 1, 200), bytes);
  ReleaseResource(h);

  MPOverrideClassicName(0, nullptr, 0);
  EXPECT_EQ(GetResource(kComputerNameResType, kComputerNameResID), nullptr);
  EXPECT_EQ(GetResource(kComputerNameResType, 128), nullptr);
}

TEST_F(Carbon, IntlResourceCarriesTheDateSeparatorAtOffsetNine) {
  // The first flag says whether there is a resource, the second whether its handle is empty.
  MPOverrideIntlResource(1, 0, '.');
  Handle h = GetIntlResource(0);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ((*h)[9], '.');
  EXPECT_EQ(offsetof(Intl0Rec, dateSep), 9u);
  ReleaseResource(h);
  MPOverrideIntlResource(1, 1, '.');
  h = GetIntlResource(0);
  ASSERT_NE(h, nullptr);
  // A handle can be valid while its master pointer is null, so a reader has to test both. The
  // empty handle still counts as live and must be released.
  EXPECT_EQ(*h, nullptr);
  ReleaseResource(h);
  MPOverrideIntlResource(0, 0, '.');
  EXPECT_EQ(GetIntlResource(0), nullptr);
  MPClearOverrides();
  h = GetIntlResource(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE((*h)[9], 0) << "the locale gave no separator";
  ReleaseResource(h);
}

// What the plug-in does with the word: the low 24 bits as a signed delta, the top byte raw.
int32_t Delta(int32_t word) {
  // For 0x80FFF1F0 the mask leaves 0xFFF1F0, or 16773616. That is at least 0x800000, the sign bit
  // of 24, so 0x1000000 is taken off and -3600 remains.
  int32_t d = BitAnd(word, 0x00FFFFFF);
  return d >= 0x800000 ? d - 0x1000000 : d;
}

TEST_F(Carbon, LocationOverrideIsHandedBackAsGiven) {
  // Coordinates are fractions of 90 degrees in a format with 30 fraction bits: 0x40000000 is 1.0,
  // so 90 degrees, and 0xC0000000 is -1.0, so -90.
  MPOverrideLocation(0x40000000, static_cast<int32_t>(0xC0000000), static_cast<int32_t>(0x80FFF1F0));
  MachineLocation loc;
  ReadLocation(&loc);
  EXPECT_EQ(Frac2X(loc.latitude) * 90.0, 90.0);
  EXPECT_EQ(Frac2X(loc.longitude) * 90.0, -90.0);
  EXPECT_EQ(Delta(loc.gmtDelta), -3600);
  EXPECT_EQ(static_cast<uint32_t>(loc.gmtDelta) >> 24, 0x80u);
  EXPECT_EQ(Frac2X(0x20000000), 0.5);
}

TEST_F(Carbon, LocationOfAZonePacksOffsetAndCoordinates) {
  struct Case {
    const char *zone;
    int32_t offset;
    double latitude, longitude;  // 0 where zone1970.tab has no entry
  } cases[] = {
      {"Asia/Tokyo", 32400, 35.65, 139.74},
      {"Asia/Kolkata", 19800, 22.53, 88.36},
      {"America/Sao_Paulo", -10800, -23.53, -46.61},
      {"UTC", 0, 0, 0},
  };
  // Offsets are seconds east of UTC: 19800 is five and a half hours. A negative one must survive
  // the packing, -10800 being stored as 0xFFD5D0 in the low 24 bits.
  for (const Case &c : cases) {
    MPOverrideTimeZone(1, c.zone);
    MachineLocation loc;
    ReadLocation(&loc);
    EXPECT_EQ(Delta(loc.gmtDelta), c.offset) << c.zone;
    EXPECT_EQ(static_cast<uint32_t>(loc.gmtDelta) >> 24, 0u) << c.zone << " keeps no daylight saving";
    // The expected degrees carry two decimals and the stored fraction is rounded, hence a
    // tolerance instead of equality.
    EXPECT_NEAR(Frac2X(loc.latitude) * 90.0, c.latitude, 0.02) << c.zone;
    EXPECT_NEAR(Frac2X(loc.longitude) * 90.0, c.longitude, 0.02) << c.zone;
  }
}

TEST_F(Carbon, MetricAnswersFollowTheirOverrides) {
  MPOverrideCarbonMetric(1);
  EXPECT_TRUE(IsMetric());
  MPOverrideCarbonMetric(0);
  EXPECT_FALSE(IsMetric());

  // The last row marks a value as present without a locale: the missing locale decides, and there
  // is nothing to ask or release.
  struct Case {
    int localePresent, valuePresent, uses;
  } cases[] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (const Case &c : cases) {
    MPOverrideLocaleMetric(c.localePresent, c.valuePresent, c.uses);
    CFLocaleRef l = CFLocaleCopyCurrent();
    if (!c.localePresent) {
      EXPECT_EQ(l, nullptr);
      continue;
    }
    ASSERT_NE(l, nullptr);
    // Asked by the text of the key, not by its constant. The value is borrowed from the locale, so
    // it is not released.
    CFTypeRef v = CFLocaleGetValue(l, CFSTR("locale:uses metric"));
    if (!c.valuePresent) {
      EXPECT_EQ(v, nullptr);
    } else {
      EXPECT_EQ(CFGetTypeID(v), CFBooleanGetTypeID());
      EXPECT_EQ(CFBooleanGetValue(static_cast<CFBooleanRef>(v)), c.uses);
    }
    EXPECT_EQ(CFLocaleGetValue(l, CFSTR("locale:other")), nullptr);
    CFRelease(l);
  }
}

TEST_F(Carbon, IdentityAndTimeZoneNamesAreOwnedCopies) {
  MPOverrideMachineName(1, "M\xC3\xBCller's Mac");
  MPOverrideUserName(1, "jdoe", "Jane Doe");
  MPOverrideTimeZone(1, "Europe/Berlin");
  CFStringRef m = CSCopyMachineName(), s = CSCopyUserName(true), f = CSCopyUserName(false);
  EXPECT_EQ(Utf8(m), "M\xC3\xBCller's Mac");
  EXPECT_EQ(Utf8(s), "jdoe");
  EXPECT_EQ(Utf8(f), "Jane Doe");
  CFTimeZoneRef tz = CFTimeZoneCopySystem();
  EXPECT_EQ(Utf8(CFTimeZoneGetName(tz)), "Europe/Berlin");
  // A count of 1 means the caller holds the only reference, so one release each is what is owed.
  for (CFTypeRef o : {static_cast<CFTypeRef>(m), static_cast<CFTypeRef>(s), static_cast<CFTypeRef>(f),
                      static_cast<CFTypeRef>(tz)})
    EXPECT_EQ(CFGetRetainCount(o), 1);
  for (CFTypeRef o : {static_cast<CFTypeRef>(m), static_cast<CFTypeRef>(s), static_cast<CFTypeRef>(f),
                      static_cast<CFTypeRef>(tz)})
    CFRelease(o);

  MPOverrideMachineName(0, nullptr);
  MPOverrideUserName(0, nullptr, nullptr);
  MPOverrideTimeZone(0, nullptr);
  EXPECT_EQ(CSCopyMachineName(), nullptr);
  EXPECT_EQ(CSCopyUserName(true), nullptr);
  EXPECT_EQ(CFTimeZoneCopySystem(), nullptr);
  // An empty zone name is not the same as no zone: it gives an object whose name has length 0.
  MPOverrideTimeZone(1, "");
  tz = CFTimeZoneCopySystem();
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(CFStringGetLength(CFTimeZoneGetName(tz)), 0);
  CFRelease(tz);

  // Without overrides the answer depends on the account running the test, so only its presence and
  // length can be checked.
  MPClearOverrides();
  CFStringRef real = CSCopyUserName(true);
  ASSERT_NE(real, nullptr);
  EXPECT_GT(CFStringGetLength(real), 0);
  CFRelease(real);
}

}  // namespace
