// LocaleInfo computer, user and time-zone names, by system version word.
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include "plugin_test_support.h"
#include "test_files.h"

using plugin_test::Call;
using plugin_test::IsNil;
using plugin_test::PluginTest;
using plugin_test::Text;

namespace {

// Relative on purpose: it is looked up below the temporary folder set as the system root, never in
// the real /var.
const char kPreferencesPath[] = "var/db/SystemConfiguration/preferences.xml";

std::string Plist(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// The name sits three keys deep: System, then a second System inside it, then ComputerName.
const std::string kGoodPreferences = Plist(
    "<dict><key>System</key><dict><key>System</key><dict><key>ComputerName</key><string>Prefs Mac</string>"
    "</dict></dict></dict>");

// Each of the three sources of a computer name holds a different text, so the answer itself shows
// which one was used. The preferences file is left to the tests, so a test that writes none meets
// a missing file.
class IdentityTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    MPSetSystemRoot(tree.Path().c_str());
    MPOverrideMachineName(1, "Services Mac");
    const unsigned char classic[] = "Classic Mac";
    // The name is passed by length, so the array's closing zero byte is left out of the count.
    MPOverrideClassicName(1, classic, sizeof classic - 1);
  }
  // Goes through the fixture's plugin pointer, so a test must have called Load() first.
  host::Value ComputerName() { return Call(*plugin, "LocaleInfo", "ComputerName"); }
  test_files::TempFolder tree;
};

}  // namespace

// Words below 0x1000 use the classic name, 0x1000 to 0x100F the preferences file, and 0x1010
// upwards the machine name. The rows sit on both sides of each border. A failing Gestalt counts as
// an old system, so 0x1058 then gives the classic name.
TEST_F(IdentityTest, ComputerNameSourceFollowsItsOwnVersionRead) {
  tree.Write(kPreferencesPath, kGoodPreferences);
  ASSERT_TRUE(Load());
  struct Case {
    uint32_t word;
    bool gestaltFails;
    const char *name;
    uint32_t encoding;
  };
  const Case cases[] = {
      {0x0000, false, "Classic Mac", kREALEncodingNone},
      {0x0FFF, false, "Classic Mac", kREALEncodingNone},
      {0x1058, true, "Classic Mac", kREALEncodingNone},
      {0x1000, false, "Prefs Mac", kREALEncodingUTF16},
      {0x100F, false, "Prefs Mac", kREALEncodingUTF16},
      {0x1010, false, "Services Mac", kREALEncodingUTF16},
      {0x1058, false, "Services Mac", kREALEncodingUTF16},
  };
  // The method reads the version itself, so changing it after load still counts.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " fails " << c.gestaltFails);
    MPSetSystemVersion(c.word);
    // Set on every row, so the failure in the third one does not carry over to those after it.
    MPSetGestaltFails(c.gestaltFails);
    host::Value v = ComputerName();
    EXPECT_EQ(Text(v), c.name);
    EXPECT_EQ(host::Encoding(v.string), c.encoding);
  }
}

TEST_F(IdentityTest, MissingNamesGiveNil) {
  ASSERT_TRUE(Load());
  MPOverrideClassicName(0, nullptr, 0);
  MPOverrideMachineName(0, nullptr);
  // One word for each source. No preferences file was written, so 0x1000 finds nothing either.
  for (uint32_t word : {0x0FFFu, 0x1000u, 0x1058u}) {
    MPSetSystemVersion(word);
    EXPECT_TRUE(IsNil(ComputerName())) << std::hex << word;
  }
  // The version word is still 0x1058 from the loop's last round, so this empty name is the one
  // that gets read.
  MPOverrideMachineName(1, "");
  EXPECT_TRUE(IsNil(ComputerName())) << "an empty name";
}

TEST_F(IdentityTest, ClassicNameKeepsItsLengthByteWorthOfBytes) {
  ASSERT_TRUE(Load());
  MPSetSystemVersion(0x0FFF);
  // 200 and 255 do not fit a signed byte: a length read as signed would turn 200 into -56. 255 is
  // also the most that one length byte can hold.
  for (size_t length : {200u, 255u, 0u}) {
    std::string bytes(length, 'n');
    MPOverrideClassicName(1, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    host::Value v = ComputerName();
    EXPECT_EQ(host::Bytes(v.string), bytes) << length;
  }
}

TEST_F(IdentityTest, PreferencesFileThatGivesNoName) {
  ASSERT_TRUE(Load());
  MPSetSystemVersion(0x1000);
  struct Case {
    const char *what;
    std::string contents;  // empty: no file
  };
  // Between them the rows break each step of the lookup: the file, the parse, the top level, the
  // outer System, the inner System and the name. The rows of the wrong kind matter because a key
  // can be present with a value of another type, which must be checked before it is used as a
  // dictionary or a string.
  const Case cases[] = {
      {"no file", ""},
      {"not a property list", "this is not XML <"},
      {"no inner System", Plist("<dict><key>System</key><dict><key>Other</key><dict/></dict></dict>")},
      {"no ComputerName",
       Plist("<dict><key>System</key><dict><key>System</key><dict><key>HostName</key><string>h</string>"
             "</dict></dict></dict>")},
      {"name of the wrong kind",
       Plist("<dict><key>System</key><dict><key>System</key><dict><key>ComputerName</key><integer>7</integer>"
             "</dict></dict></dict>")},
      {"inner System of the wrong kind",
       Plist(
           "<dict><key>System</key><dict><key>System</key><array><string>x</string></array></dict></dict>")},
      {"top level of the wrong kind", Plist("<array><string>System</string></array>")},
      {"outer System a string", Plist("<dict><key>System</key><string>System</string></dict>")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row's file is removed first, so a row with empty contents meets no file at all,
    // wherever it stands in the table.
    std::string path = tree.Path() + "/" + kPreferencesPath;
    (void)std::remove(path.c_str());
    if (!c.contents.empty()) tree.Write(kPreferencesPath, c.contents);
    // Emptied for each row, so the retain check below sees only this row's call.
    MPEventLogClear();
    MPEventLogEnable(1);
    EXPECT_TRUE(IsNil(ComputerName()));
    // Nothing found is kept past the file, nor handed on to be converted as a name.
    for (const std::string &e : plugin_test::PlatformEvents()) EXPECT_FALSE(e.starts_with("CFRetain")) << e;
  }
}

TEST_F(IdentityTest, PreferencesObjectsReleasedInOrder) {
  tree.Write(kPreferencesPath, kGoodPreferences);
  ASSERT_TRUE(Load());
  MPSetSystemVersion(0x1000);
  MPEventLogEnable(1);
  EXPECT_EQ(Text(ComputerName()), "Prefs Mac");
  std::vector<std::string> releases;
  for (const std::string &e : plugin_test::PlatformEvents())
    if (e.starts_with("CFRelease") || e.starts_with("CFRetain")) releases.push_back(e);
  // The name belongs to the dictionary, so it is retained before the dictionary is released and
  // let go last, once it has been converted. Releasing the dictionary first could leave the name
  // dangling.
  EXPECT_EQ(releases,
            (std::vector<std::string>{"CFRetain CFString", "CFRelease CFDictionary", "CFRelease CFData",
                                      "CFRelease CFURL", "CFRelease CFString"}));
}

TEST_F(PluginTest, UserNamesShortAndFullAreUtf16) {
  MPOverrideUserName(1, "jdoe", "Jane Do\u00EB");
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  // These words cover all three ranges that change the computer name's source; the user names must
  // come out the same in each.
  for (uint32_t word : {0x1000u, 0x1058u, 0x0FFFu}) {
    MPSetSystemVersion(word);
    // True asks for the short name and false for the full one.
    host::Value shortName = Call(*p, "LocaleInfo", "UserName", host::Value::OfBoolean(1));
    host::Value fullName = Call(*p, "LocaleInfo", "UserName", host::Value::OfBoolean(0));
    EXPECT_EQ(Text(shortName), "jdoe");
    EXPECT_EQ(Text(fullName), "Jane Do\u00EB");
    EXPECT_EQ(host::Encoding(shortName.string), static_cast<uint32_t>(kREALEncodingUTF16));
    EXPECT_EQ(host::Encoding(fullName.string), static_cast<uint32_t>(kREALEncodingUTF16));
  }
  MPOverrideUserName(0, nullptr, nullptr);
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "UserName", host::Value::OfBoolean(1))));
}

TEST_F(PluginTest, TimeZoneNameHasTheTextBridgesFields) {
  MPOverrideTimeZone(1, "Asia/Tokyo");
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  host::Value v = Call(*p, "LocaleInfo", "TimeZoneName");
  // The lines below read through this pointer, so a nil string has to end the test here.
  ASSERT_NE(v.string, nullptr);
  EXPECT_EQ(Text(v), "Asia/Tokyo");
  // The length counts bytes, not characters: "Asia/Tokyo" has 10 characters of two bytes each in
  // UTF-16, which makes 20. The first byte of the buffer repeats that count.
  EXPECT_EQ(v.string->length, 20u);
  EXPECT_EQ(v.string->buffer[0], 20);
  EXPECT_EQ(host::Encoding(v.string), static_cast<uint32_t>(kREALEncodingUTF16));

  MPOverrideTimeZone(1, "");
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "TimeZoneName"))) << "an empty name; the zone is still released";
  MPOverrideTimeZone(0, nullptr);
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "TimeZoneName")));
}
