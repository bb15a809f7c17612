// The global methods: label names and colours by number, and the system encoding.
#include <CoreFoundation/CoreFoundation.h>
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include "plugin_test_support.h"

using plugin_test::Call;
using plugin_test::PluginTest;

namespace {

// The length is passed separately from the bytes, so a name may be empty or hold bytes that are
// not valid text.
void SetLabel(int number, const std::string &name, uint16_t r, uint16_t g, uint16_t b) {
  MPSetLabel(number, reinterpret_cast<const unsigned char *>(name.data()), name.size(), r, g, b);
}

uint32_t Colour(host::LoadedPlugin &p, int32_t number) {
  return Call(p, "", "GetLabelColor", host::Value::OfInteger(number)).color;
}

host::Value Name(host::LoadedPlugin &p, int32_t number) {
  return Call(p, "", "GetLabelString", host::Value::OfInteger(number));
}

}  // namespace

// Each 16-bit component is divided by 257 and packed as 0xRRGGBB. So 0x8000 gives 32768 / 257 =
// 127, or 0x7F, and 0x0100 gives 0. Taking the high byte instead would give 0x80 and 0x01, which
// these rows would catch.
TEST_F(PluginTest, LabelColourDropsTheRemainderOfEachComponent) {
  struct Case {
    uint16_t r, g, b;
    uint32_t colour;
  };
  const Case cases[] = {
      {0xFFFF, 0x8000, 0x0101, 0xFF7F01},
      {0xFFFE, 0xFFFF, 0x0100, 0xFEFF00},
      {0x0000, 0x0000, 0x0000, 0x000000},
      {0x0101, 0xFFFE, 0xFFFF, 0x01FEFF},
  };
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  for (const Case &c : cases) {
    // The same label is rewritten for each row, so an answer remembered from an earlier row would
    // fail.
    SetLabel(3, "Colour", c.r, c.g, c.b);
    EXPECT_EQ(Colour(*p, 3), c.colour) << std::hex << c.r << " " << c.g << " " << c.b;
  }
}

TEST_F(PluginTest, LabelNumberIsTakenAsItsLowSixteenBitsSigned) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  SetLabel(0, "Zero", 0x1111, 0x2222, 0x3333);
  SetLabel(1, "One", 0xFFFF, 0x8000, 0x0101);
  struct Case {
    int32_t number;
    const char *name;  // null: rejected
    uint32_t colour;
  };
  // 65537 is 0x10001, whose low half is 1; -65535 is 0xFFFF0001, also 1; 0x7FFFFFFF ends in
  // 0xFFFF, which is -1 and is rejected.
  const Case cases[] = {
      {1, "One", 0xFF7F01},      {65537, "One", 0xFF7F01}, {0x10000, "Zero", 0x112233},
      {-65535, "One", 0xFF7F01}, {0x18000, nullptr, 0},  // handed over as -32768
      {8, nullptr, 0},           {-1, nullptr, 0},         {0x7FFFFFFF, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    host::Value name = Name(*p, c.number);
    if (c.name) {
      EXPECT_EQ(plugin_test::Text(name), c.name);
    } else {
      EXPECT_TRUE(plugin_test::IsNil(name));
    }
    // A rejected number answers colour 0, the same as a black label, so only the nil name tells
    // the two apart.
    EXPECT_EQ(Colour(*p, c.number), c.colour);
  }
}

TEST_F(PluginTest, LabelNameKeepsItsBytesWithoutEncoding) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  host::EnableCallLog(true);
  for (size_t length : {255u, 1u, 0u}) {
    SCOPED_TRACE(length);
    std::string name(length, 'x');
    // Calling back() on an empty string is undefined, so the zero-length round skips this.
    if (length) name.back() = '\xA5';  // a byte that is not UTF-8 on its own stays as it is
    SetLabel(4, name, 0, 0, 0);
    // Cleared after the label is set, so the counts below cover just the one GetLabelString call.
    host::ClearCallLog();
    host::Value v = Name(*p, 4);
    EXPECT_EQ(host::Bytes(v.string), name);
    EXPECT_EQ(host::Encoding(v.string), kREALEncodingNone);
    EXPECT_EQ(plugin_test::LogEntries("call REALBuildString").size(), 1u) << "an empty name is still built";
    EXPECT_TRUE(plugin_test::LogEntries("call REALSetStringEncoding").empty());
  }
}

TEST_F(PluginTest, SystemEncodingIsThePlatformsNumberUnchanged) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  // The method's integer is compared as unsigned, the type CFStringGetSystemEncoding returns.
  EXPECT_EQ(static_cast<uint32_t>(Call(*p, "", "GetSystemEncoding").integer), CFStringGetSystemEncoding());
}
