// LocaleInfo location fields and the metric flag.
#include <MacPlatform/Settings.h>

#include "plugin_test_support.h"

using plugin_test::Call;
using plugin_test::PluginTest;

// Overrides the platform's location record, metric answers and version word, then reads the
// results by calling LocaleInfo methods through the loaded plug-in. Location overrides are made
// after Load and seen by the next call, while the version word and frameworks folder must be set
// before it. In the delta word the low 24 bits are a signed number and the top byte is the flag.
TEST_F(PluginTest, DeltaWordGivesSignedDeltaAndRawFlagByte) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  struct Case {
    uint32_t word;
    int32_t delta;
    uint8_t flag;
  };
  // In 0x80FFF1F0 the top byte gives flag 0x80. The rest, 0xFFF1F0, has its sign bit set, so it
  // means 0xFFF1F0 - 0x1000000 = -3600. 0x7FFFFF and 0x800000 are the two ends of the 24-bit
  // range.
  const Case cases[] = {
      {0x80FFF1F0, -3600, 0x80}, {0x00000E10, 3600, 0},        {0x007FFFFF, 8388607, 0},
      {0x00800000, -8388608, 0}, {0x00FFFFFF, -1, 0},          {0x00000000, 0, 0},
      {0x01000E10, 3600, 0x01},  {0xFF800000, -8388608, 0xFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    MPOverrideLocation(0, 0, static_cast<int32_t>(c.word));
    EXPECT_EQ(Call(*p, "LocaleInfo", "LocationGMTDelta").integer, c.delta);
    // The byte is compared unchanged: 0x80 must not be turned into 1.
    EXPECT_EQ(Call(*p, "LocaleInfo", "LocationDlsFlag").boolean, c.flag);
  }
}

TEST_F(PluginTest, LatitudeAndLongitudeInDegrees) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  // The fields are signed, and 0x40000000 stands for 90 degrees. 0x20000000 is half of that, 45,
  // and 0xC0000000 is -0x40000000, so -90.
  const std::pair<uint32_t, double> cases[] = {
      {0x40000000, 90.0}, {0x20000000, 45.0}, {0x00000000, 0.0}, {0xC0000000, -90.0}, {0xE0000000, -45.0},
  };
  for (auto [field, degrees] : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << field);
    MPOverrideLocation(static_cast<int32_t>(field), 0, 0);
    EXPECT_DOUBLE_EQ(Call(*p, "LocaleInfo", "LocationLatitude").real, degrees);
    // Only one field is set at a time, so mixing up latitude and longitude would show here.
    EXPECT_DOUBLE_EQ(Call(*p, "LocaleInfo", "LocationLongitude").real, 0.0);
    MPOverrideLocation(0, static_cast<int32_t>(field), 0);
    EXPECT_DOUBLE_EQ(Call(*p, "LocaleInfo", "LocationLongitude").real, degrees);
    EXPECT_DOUBLE_EQ(Call(*p, "LocaleInfo", "LocationLatitude").real, 0.0);
  }
}

// The Carbon answer and the locale's differ, so the result shows which one answered.
TEST_F(PluginTest, IsMetricByVersionWordAndLocalePath) {
  struct Case {
    const char *what;
    uint32_t word;
    bool gestaltFails, frameworkMissing;
    int localePresent, valuePresent;
    uint8_t expected;
  };
  // The locale is asked from 0x1040 on; Carbon answers below that and whenever the locale, its
  // value or the slots are missing.
  const Case cases[] = {
      {"0x103F: Carbon", 0x103F, false, false, 1, 1, 1},
      {"failed Gestalt: Carbon", 0x1058, true, false, 1, 1, 1},
      {"0x1040: the locale", 0x1040, false, false, 1, 1, 0},
      {"0x1058: the locale", 0x1058, false, false, 1, 1, 0},
      {"no locale: Carbon", 0x1040, false, false, 0, 1, 1},
      {"no value: Carbon", 0x1040, false, false, 1, 0, 1},
      {"no slots: Carbon", 0x1040, false, true, 1, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plugin_test::ResetWorld();
    MPSetSystemVersion(c.word);
    MPSetGestaltFails(c.gestaltFails);
    // Must precede Load, because the locale slots are filled from the framework while loading.
    if (c.frameworkMissing) MPSetFrameworksFolder("/nonexistent/Frameworks");
    MPOverrideCarbonMetric(1);
    MPOverrideLocaleMetric(c.localePresent, c.valuePresent, 0);
    host::LoadedPlugin *p = Load();
    ASSERT_TRUE(p);
    EXPECT_EQ(Call(*p, "LocaleInfo", "IsMetric").boolean, c.expected);
    plugin.reset();
    guard->Check();
    guard.reset();
  }
  // And the other way round, so neither answer is a constant.
  plugin_test::ResetWorld();
  MPSetSystemVersion(0x1040);
  MPOverrideCarbonMetric(0);
  MPOverrideLocaleMetric(1, 1, 1);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_EQ(Call(*p, "LocaleInfo", "IsMetric").boolean, 1);
  MPSetSystemVersion(0x103F);  // the method reads the word kept at load, not a new one
  EXPECT_EQ(Call(*p, "LocaleInfo", "IsMetric").boolean, 1);
}
