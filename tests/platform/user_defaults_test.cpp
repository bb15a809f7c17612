// The user defaults: each key answered by its own value, a file that goes bad under a running
// program, the bounded read of the file, and the check that tells its user what is wrong.
#include "mp/user_defaults.h"

#include <MacPlatform/PropertyList.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mp/defaults_watch.h"
#include "platform_test_support.h"
#include "sanitizers.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder whose files each get a modification time of their own, so a change always
// shows.
class Scratch {
 public:
  std::string Path(const std::string &name) const { return folder_.Path() + "/" + name; }
  std::string Write(const std::string &name, const std::string &content) {
    std::string path = folder_.Write(name, content);
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000 + ++writes_, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }

 private:
  test_files::TempFolder folder_;
  long writes_ = 0;
};

std::string Plist(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

std::string Dict(const std::string &entries) {
  return Plist("<dict>\n" + entries + "</dict>");
}

std::string Entry(const std::string &key, const std::string &value) {
  return "  <key>" + key + "</key>" + value + "\n";
}

// Sets a variable (unsets it for null) and puts it back as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::optional<std::string> old_;
};

// The value read under a key, as text: a string as it is, an array as its first element.
std::string Shown(NSString *key) {
  CFTypeRef v = Read(key);
  if (!v) return "<absent>";
  std::string out = CFGetTypeID(v) == CFArrayGetTypeID()
                        ? Utf8(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(v), 0))
                        : Utf8(v);
  CFRelease(v);
  return out;
}

class UserDefaults : public PlatformTest {
 protected:
  Scratch scratch_;
};

// A reordered key list, table or switch would hand one key's value out under another.
TEST_F(UserDefaults, EveryKeyIsAnsweredByItsOwnValueFromTheFileAndFromTheLocale) {
  std::string entries;
  for (const mp::DefaultsKey &k : mp::DefaultsKeys()) {
    const std::string mine = std::string("value of ") + k.name;
    entries +=
        Entry(k.name, k.kind == mp::ValueKind::kString ? "<string>" + mine + "</string>"
                                                       : "<array><string>" + mine + "</string></array>");
  }
  MPSetDefaultsFile(scratch_.Write("own.plist", Dict(entries)).c_str(), 1);
  for (const mp::DefaultsKey &k : mp::DefaultsKeys()) {
    EXPECT_EQ(Shown(*k.key), std::string("value of ") + k.name);
    EXPECT_EQ(Utf8(*k.key), k.name) << "the exported constant's text";
  }

  ScopedEnv locale("LC_ALL", "en_US.UTF-8");
  MPSetDefaultsFile(nullptr, 0);
  const struct {
    NSString *key;
    const char *shown;
  } kEnUs[] = {
      {NSShortWeekDayNameArray, "Sun"},
      {NSWeekDayNameArray, "Sunday"},
      {NSShortMonthNameArray, "Jan"},
      {NSMonthNameArray, "January"},
      {NSAMPMDesignation, "AM"},
      {NSPositiveCurrencyFormatString, "$#,##0.00"},
      {NSNegativeCurrencyFormatString, "-$#,##0.00"},
      {NSInternationalCurrencyString, "USD"},
      {NSDecimalSeparator, "."},
      {NSThousandsSeparator, ","},
      {NSCurrencySymbol, "$"},
  };
  ASSERT_EQ(std::size(kEnUs), mp::DefaultsKeys().size());
  for (const auto &c : kEnUs) EXPECT_EQ(Shown(c.key), c.shown) << Utf8(c.key);
}

// Read well once, then made unreadable while the program runs: the values read before stay,
// with one warning; a file that becomes valid again is taken as it is now.
TEST_F(UserDefaults, AFileThatCannotBeReadAgainKeepsTheLastValuesWithOneWarning) {
  const auto good = [](const char *separator) {
    return Dict(Entry("NSDecimalSeparator", std::string("<string>") + separator + "</string>"));
  };
  const struct {
    const char *name;
    void (*spoil)(Scratch &, const std::string &path);
    const char *problem;
  } cases[] = {
      {"emptied", [](Scratch &s, const std::string &) { s.Write("d.plist", ""); }, "an empty file"},
      {"removed", [](Scratch &, const std::string &p) { fs::remove(p); }, "no such file"},
      {"cut short", [](Scratch &s, const std::string &) { s.Write("d.plist", "<plist>\n<dict>"); },
       "line 2, column 7: no element found"},
      {"an array now", [](Scratch &s, const std::string &) { s.Write("d.plist", Plist("<array/>")); },
       "the top value is an array, not a dictionary"},
      {"a folder now",
       [](Scratch &, const std::string &p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "a directory, not a file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch_.Path("d.plist"));
    CollectedWarnings warnings;
    const std::string path = scratch_.Write("d.plist", good("A"));
    MPSetDefaultsFile(path.c_str(), 1);
    EXPECT_EQ(Shown(NSDecimalSeparator), "A");

    c.spoil(scratch_, path);
    EXPECT_EQ(Shown(NSDecimalSeparator), "A");
    EXPECT_EQ(Shown(NSDecimalSeparator), "A");
    EXPECT_EQ(warnings.lines,
              (std::vector<std::string>{"defaults file " + path + " could not be read again (" + c.problem +
                                        "); the values read before stay"}));

    fs::remove_all(path);
    scratch_.Write("d.plist", good("B"));
    EXPECT_EQ(Shown(NSDecimalSeparator), "B");
    EXPECT_EQ(warnings.lines.size(), 1u);
    MPSettingsReset();
  }
}

TEST_F(UserDefaults, TheLocaleLayerStaysUnderTheKeptValues) {
  ScopedEnv locale("LC_ALL", "en_US.UTF-8");
  CollectedWarnings warnings;
  const std::string path = scratch_.Write("d.plist", Dict(Entry("NSDecimalSeparator", "<string>,</string>")));
  MPSetDefaultsFile(path.c_str(), 0);
  EXPECT_EQ(Shown(NSDecimalSeparator), ",");
  fs::remove(path);
  EXPECT_EQ(Shown(NSDecimalSeparator), ",");
  EXPECT_EQ(Shown(NSThousandsSeparator), ",");
  EXPECT_EQ(Shown(NSCurrencySymbol), "$");
  EXPECT_EQ(warnings.lines.size(), 1u);
}

// A change of the environment and the currency code the next two reads show after it.
struct EnvStep {
  const char *change;
  void (*make)();
  const char *code;
};
void ExpectCurrencyAfterEach(std::span<const EnvStep> steps) {
  for (const EnvStep &step : steps) {
    step.make();
    EXPECT_EQ(Shown(NSInternationalCurrencyString), step.code) << step.change;
    EXPECT_EQ(Shown(NSInternationalCurrencyString), step.code) << step.change << ", read again";
  }
}

// The snapshot keeps a watch of its own over the locale variables: every way a program changes
// one shows on the very next read, the changes that keep the table's length or every one of its
// pointers included.
TEST_F(UserDefaults, EveryKindOfChangeOfALocaleVariableShowsOnTheNextRead) {
  const ScopedEnv all("LC_ALL", nullptr), monetary("LC_MONETARY", nullptr), lang("LANG", "en_US.UTF-8");
  static char buffer[] = "LC_ALL=en_GB.UTF-8";
  const EnvStep steps[] = {
      {"as it starts", [] {}, "USD"},
      {"a variable added", [] { setenv("LC_MONETARY", "ja_JP.UTF-8", 1); }, "JPY"},
      {"its value replaced", [] { setenv("LC_MONETARY", "de_DE.UTF-8", 1); }, "EUR"},
      {"removed", [] { unsetenv("LC_MONETARY"); }, "USD"},
      {"a buffer put in", [] { putenv(buffer); }, "GBP"},
      {"the buffer rewritten in place", [] { std::memcpy(buffer + 7, "ja_JP", 5); }, "JPY"},
      {"rewritten shorter in place", [] { std::memcpy(buffer + 7, "pt_BR", 6); }, "BRL"},
      {"cut short to a prefix of itself", [] { buffer[9] = '\0'; }, "<absent>"},  // "pt": no region
      {"grown in place past its old end", [] { buffer[9] = '_'; }, "BRL"},
      {"the buffer taken out", [] { unsetenv("LC_ALL"); }, "USD"},
      {"a value of the same length where it stands", [] { setenv("LANG", "de_DE.UTF-8", 1); }, "EUR"},
  };
  ExpectCurrencyAfterEach(steps);
}

// The quick check reads one locale variable's bytes itself and compares the others with copies:
// a second variable's buffer, and one too short for that read, rewritten in place show as well.
TEST_F(UserDefaults, ARewriteInPlaceOfASecondOrAShortLocaleVariableShowsOnTheNextRead) {
  const ScopedEnv all("LC_ALL", nullptr), monetary("LC_MONETARY", nullptr), time("LC_TIME", "de_DE.UTF-8"),
      lang("LANG", nullptr);
  static char buffer[] = "LANG=C\0_US.UTF-8";
  const EnvStep steps[] = {
      {"a short value put in beside another", [] { putenv(buffer); }, "<absent>"},
      {"grown in place past its old end", [] { std::memcpy(buffer + 5, "en", 2); }, "USD"},
      {"rewritten in place", [] { std::memcpy(buffer + 5, "ja_JP", 5); }, "JPY"},
      {"the other taken out", [] { unsetenv("LC_TIME"); }, "JPY"},
      {"cut short in place, alone", [] { std::memcpy(buffer + 5, "C", 2); }, "<absent>"},
      {"grown again, alone", [] { std::memcpy(buffer + 5, "de_DE", 5); }, "EUR"},
      {"taken out", [] { unsetenv("LANG"); }, "<absent>"},
  };
  ExpectCurrencyAfterEach(steps);
}

// Never read well: nothing to keep, so the keys are absent, and each state of the file that
// cannot be read says why, once however often it is asked.
TEST_F(UserDefaults, AFileThatWasNeverReadWellGivesNothingAndSaysWhyOncePerChange) {
  CollectedWarnings warnings;
  const std::string path = scratch_.Write("bad.plist", "<plist><dict>");
  MPSetDefaultsFile(path.c_str(), 1);
  EXPECT_EQ(Shown(NSDecimalSeparator), "<absent>");
  EXPECT_EQ(Shown(NSDecimalSeparator), "<absent>");
  scratch_.Write("bad.plist", "<plist><dict><key>x</key>");
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);  // a new time, whatever the clock's grain
  EXPECT_EQ(Shown(NSDecimalSeparator), "<absent>");
  EXPECT_EQ(Shown(NSDecimalSeparator), "<absent>");
  ASSERT_EQ(warnings.lines.size(), 2u);
  for (const std::string &line : warnings.lines) {
    EXPECT_TRUE(line.starts_with("defaults file " + path + " could not be read (line 1, column ")) << line;
  }
}

// What a check of the file read is what the first read after it sees, though the file was
// spoilt in between (rbhost checks the file, then loads the plug-in, which reads it); a later
// change is read at the next refresh, once, and a spoilt state says so and keeps the values.
TEST_F(UserDefaults, TheFirstUseAfterACheckSeesTheBytesTheCheckRead) {
  CollectedWarnings warnings;
  const auto with = [](const char *point) {
    return Dict(Entry("NSDecimalSeparator", std::string("<string>") + point + "</string>"));
  };
  const std::string path = scratch_.Write("d.plist", with("A"));
  ASSERT_EQ(MPCheckDefaultsFile(path.c_str(), nullptr, nullptr), nullptr);
  scratch_.Write("d.plist", "");
  MPSetDefaultsFile(path.c_str(), 1);
  EXPECT_EQ(Shown(NSDecimalSeparator), "A");
  EXPECT_EQ(Shown(NSDecimalSeparator), "A");
  EXPECT_EQ(warnings.lines,
            (std::vector<std::string>{"defaults file " + path +
                                      " could not be read again (an empty file); the values read "
                                      "before stay"}));
  scratch_.Write("d.plist", with("B"));
  EXPECT_EQ(Shown(NSDecimalSeparator), "B");
  EXPECT_EQ(Shown(NSDecimalSeparator), "B");
  EXPECT_EQ(warnings.lines.size(), 1u);
}

struct Check {
  const char *refusal = nullptr;  // null: usable
  std::vector<std::string> problems;
};

Check CheckFile(const std::string &path) {
  Check out;
  const char *refusal = MPCheckDefaultsFile(
      path.c_str(),
      [](const char *message, void *self) { static_cast<Check *>(self)->problems.emplace_back(message); },
      &out);
  if (refusal) out.problems.insert(out.problems.begin(), std::string("refused: ") + refusal);
  return out;
}

TEST_F(UserDefaults, TheCheckNamesEachUnknownKeyAndEachValueOfTheWrongKind) {
  const std::string all =
      Dict(Entry("NSWeekDayNameArray", "<array><string>Sun</string><string>Mon</string></array>") +
           Entry("NSPositiveCurrencyFormatString", "<integer>1234</integer>") +
           Entry("NSDateFormatString", "<string>%d</string>") +
           Entry("NSMonthNameArray", "<array><string>Jan</string><dict/></array>") +
           Entry("NSAMPMDesignation", "<string>AM</string>") +
           Entry("NSCurrencySymbol", "<string>$</string>") + Entry("NSDecimalSeparator", "<real>1.5</real>") +
           Entry("NSThousandsSeparator", "<true/>") + Entry("NSShortMonthNameArray", "<array/>") +
           Entry("NSInternationalCurrencyString", "<data>AA==</data>") +
           Entry("NSNegativeCurrencyFormatString", "<date>2001-01-01T00:00:00Z</date>"));
  EXPECT_EQ(CheckFile(scratch_.Write("all.plist", all)).problems,
            (std::vector<std::string>{
                "NSPositiveCurrencyFormatString should be a string, not an integer",
                "NSDateFormatString is not a key the platform reads",
                "NSMonthNameArray should be an array of strings, not an array holding a dictionary",
                "NSAMPMDesignation should be an array of strings, not a string",
                "NSDecimalSeparator should be a string, not a real",
                "NSThousandsSeparator should be a string, not a boolean",
                "NSInternationalCurrencyString should be a string, not data",
                "NSNegativeCurrencyFormatString should be a string, not a date",
            }));
  const long live = MPLiveObjectCount();
  EXPECT_EQ(MPCheckDefaultsFile(scratch_.Path("all.plist").c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(MPLiveObjectCount(), live);

  // A value of the wrong kind is read as absent: the locale's shows through, and with no
  // locale layer the key is absent.
  MPSetDefaultsFile(nullptr, 0);
  const std::string localeFormat = Shown(NSPositiveCurrencyFormatString);
  const std::string localeMonths = Shown(NSMonthNameArray);
  ASSERT_NE(localeFormat, "<absent>");
  MPSetDefaultsFile(scratch_.Path("all.plist").c_str(), 0);
  EXPECT_EQ(Shown(NSPositiveCurrencyFormatString), localeFormat);
  EXPECT_EQ(Shown(NSMonthNameArray), localeMonths);
  EXPECT_EQ(Shown(NSCurrencySymbol), "$");  // a string, as it should be
  MPSetDefaultsFile(scratch_.Path("all.plist").c_str(), 1);
  EXPECT_EQ(Shown(NSPositiveCurrencyFormatString), "<absent>");
  EXPECT_EQ(Shown(NSMonthNameArray), "<absent>");
  EXPECT_EQ(Shown(NSCurrencySymbol), "$");
}

TEST_F(UserDefaults, FilesThatCannotBeUsedAreRefusedWithTheirReason) {
  ASSERT_EQ(mkfifo(scratch_.Path("fifo").c_str(), 0600), 0);
  fs::create_directory(scratch_.Path("folder"));
  const struct {
    std::string path;
    const char *refusal;
  } cases[] = {
      {scratch_.Path("missing.plist"), "no such file"},
      {scratch_.Path("folder"), "a directory, not a file"},
      {scratch_.Path("fifo"), "a FIFO, not a file"},
      {"/dev/null", "a device, not a file"},
      {scratch_.Path("missing/x.plist"), "no such file"},
      {scratch_.Write("empty.plist", ""), "an empty file"},
      {scratch_.Write("text.plist", "plain words\n"), "line 1, column 1: syntax error"},
      {scratch_.Write("tags.plist", "<plist>\n<dict>\n  <key>a</string>\n</dict></plist>\n"),
       "line 3, column 11: mismatched tag"},
      {scratch_.Write("date.plist", Dict(Entry("a", "<date>2001-02-31T00:00:00Z</date>"))),
       "line 4, column 41: bad date"},
      {scratch_.Write("array.plist", Plist("<array/>")), "the top value is an array, not a dictionary"},
      {scratch_.Write("string.plist", Plist("<string>x</string>")),
       "the top value is a string, not a dictionary"},
  };
  for (const auto &c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const char *refusal = MPCheckDefaultsFile(c.path.c_str(), nullptr, nullptr);
    EXPECT_STREQ(refusal, c.refusal) << c.path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2) * sanitizers::kTimeScale)
        << c.path;
  }
  EXPECT_STREQ(MPCheckDefaultsFile(nullptr, nullptr, nullptr), "no file named");
}

// 8 GiB that take no disk: refused from the size fstat gives, before a byte is read.
TEST_F(UserDefaults, AnOversizedFileIsRefusedFromItsSizeAlone) {
  const std::string path = scratch_.Write("big.plist", "");
  ASSERT_EQ(truncate(path.c_str(), 8LL << 30), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_STREQ(MPCheckDefaultsFile(path.c_str(), nullptr, nullptr),
               ("too large (8589934592 bytes; a property list has at most " +
                std::to_string(MPPropertyListMaxBytes) + ")")
                   .c_str());
  MPSetDefaultsFile(path.c_str(), 1);
  EXPECT_EQ(Shown(NSCurrencySymbol), "<absent>");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1) * sanitizers::kTimeScale);

  std::string atLimit = Dict("");
  atLimit.resize(static_cast<size_t>(MPPropertyListMaxBytes), ' ');
  scratch_.Write("big.plist", atLimit);
  EXPECT_EQ(MPCheckDefaultsFile(path.c_str(), nullptr, nullptr), nullptr) << "the limit itself is read";
  ASSERT_EQ(truncate(path.c_str(), MPPropertyListMaxBytes + 1), 0);
  EXPECT_NE(MPCheckDefaultsFile(path.c_str(), nullptr, nullptr), nullptr) << "one byte over the limit";
}

}  // namespace

namespace {

// The watch of the defaults file reports each way of changing the file, and nothing for a
// read of it; after a report it is set up again, as a refresh does, and is quiet again.
TEST(DefaultsWatch, ReportsEachChangeOfTheFileAndNoRead) {
  Scratch scratch;
  const std::string path = scratch.Write("d.plist", Dict(""));
  mp::WatchDefaultsFile(path);
  unsigned seen = mp::PollDefaultsFile();
  ASSERT_NE(seen, mp::kNotWatched);
  EXPECT_EQ(mp::PollDefaultsFile(), seen);
  (void)test_files::ReadFile(path);
  EXPECT_EQ(mp::PollDefaultsFile(), seen) << "a read is no change";
  const struct {
    const char *change;
    std::function<void()> make;
  } changes[] = {
      {"rewritten in place",
       [&] { test_files::WriteFile(path, Dict(Entry("NSDecimalSeparator", "<string>,</string>"))); }},
      {"replaced by a rename",
       [&] {
         test_files::WriteFile(path + ".new", Dict(""));
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {"its mode changed", [&] { ASSERT_EQ(chmod(path.c_str(), 0600), 0); }},
      {"touched", [&] { ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0); }},
      {"removed", [&] { ASSERT_EQ(unlink(path.c_str()), 0); }},
      {"made again", [&] { test_files::WriteFile(path, Dict("")); }},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.change);
    c.make();
    const unsigned now = mp::PollDefaultsFile();
    EXPECT_NE(now, seen);
    mp::WatchDefaultsFile(path);
    seen = mp::PollDefaultsFile();
    ASSERT_NE(seen, mp::kNotWatched);
    EXPECT_EQ(mp::PollDefaultsFile(), seen) << "quiet again";
  }
}

// A file with a second name in another folder is written through that name: its folder hears
// nothing, the file does.
TEST(DefaultsWatch, ReportsAWriteThroughAHardLinkInAnotherFolder) {
  Scratch scratch;
  Scratch elsewhere;
  const std::string path = scratch.Write("d.plist", Dict(""));
  const std::string other = elsewhere.Path("d.plist");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  mp::WatchDefaultsFile(path);
  const unsigned seen = mp::PollDefaultsFile();
  ASSERT_NE(seen, mp::kNotWatched);
  test_files::WriteFile(other, Dict(Entry("NSDecimalSeparator", "<string>,</string>")));
  EXPECT_NE(mp::PollDefaultsFile(), seen);
}

// A path that a link leads through is not watched (its target may change in a folder the
// watch does not see): each read looks at the file itself.
TEST(DefaultsWatch, APathThroughALinkIsLookedAtEachTime) {
  Scratch scratch;
  Scratch elsewhere;
  const std::string target = elsewhere.Write("d.plist", Dict(""));
  const std::string fileLink = scratch.Path("link.plist");
  ASSERT_EQ(symlink(target.c_str(), fileLink.c_str()), 0);
  const std::string folderLink = scratch.Path("folder");
  ASSERT_EQ(symlink(fs::path(target).parent_path().c_str(), folderLink.c_str()), 0);
  for (const std::string &path :
       {fileLink, folderLink + "/d.plist", scratch.Path("x/../link.plist"), std::string("relative.plist")}) {
    mp::WatchDefaultsFile(path);
    EXPECT_EQ(mp::PollDefaultsFile(), mp::kNotWatched) << path;
  }
  mp::WatchDefaultsFile(target);
  EXPECT_NE(mp::PollDefaultsFile(), mp::kNotWatched) << "the target itself, reached without a link";
}

}  // namespace

// Every rewrite shows on the next read, whichever way the file is reached: straight (through
// the watch), through a link to a file in another folder, or through a linked folder (each
// looked at every time), and whichever way it is rewritten.
TEST_F(UserDefaults, EveryRewriteShowsOnTheNextReadThroughALinkOrNot) {
  Scratch elsewhere;
  const std::string target = elsewhere.Write("d.plist", Dict(""));
  const std::string fileLink = scratch_.Path("link.plist");
  ASSERT_EQ(symlink(target.c_str(), fileLink.c_str()), 0);
  const std::string folderLink = scratch_.Path("folder");
  ASSERT_EQ(symlink(fs::path(target).parent_path().c_str(), folderLink.c_str()), 0);
  const struct {
    const char *how;
    std::string path;
  } paths[] = {
      {"straight", target}, {"a link to the file", fileLink}, {"a linked folder", folderLink + "/d.plist"}};
  int written = 0;
  for (const auto &p : paths) {
    SCOPED_TRACE(p.how);
    MPSetDefaultsFile(p.path.c_str(), 1);
    for (int i = 0; i < 40; ++i) {
      const std::string value = std::string(1 + i % 3, static_cast<char>('a' + ++written % 26));
      const std::string text = Dict(Entry("NSDecimalSeparator", "<string>" + value + "</string>"));
      if (i % 2 == 0) {
        elsewhere.Write("d.plist", text);  // in place, a modification time of its own
      } else {
        elsewhere.Write("d.plist.new", text);
        ASSERT_EQ(std::rename((target + ".new").c_str(), target.c_str()), 0);
      }
      ASSERT_EQ(Shown(NSDecimalSeparator), value) << "rewrite " << i;
    }
  }
}

namespace {

// A refresh reads the locale, then the file. A thread held up between the two while the locale
// and then the file change must not pair the old locale with the new file, a state that was
// never in force. The warning that choosing an unknown locale gives is the hold-up: its handler
// runs on the refreshing thread after the locale is read, and makes both changes.
TEST_F(UserDefaults, ARefreshHeldUpBetweenTheLocaleAndTheFileGivesAStateThatWasInForce) {
  const std::string path = scratch_.Write("d.plist", Dict(Entry("NSDecimalSeparator", "<string>a</string>")));
  MPSetDefaultsFile(path.c_str(), 0);
  MPSetLocale("ja_JP.UTF-8", "test");
  const std::string japanese = Shown(NSWeekDayNameArray);
  MPSetLocale("C", "test");
  const std::string c = Shown(NSWeekDayNameArray);
  ASSERT_NE(japanese, c);
  ASSERT_EQ(Shown(NSDecimalSeparator), "a");

  struct HeldUp {
    Scratch *scratch;
    int changes = 0;
  } heldUp{&scratch_};
  MPSetWarningHandler(
      [](const char *, void *context) {
        auto *h = static_cast<HeldUp *>(context);
        if (h->changes++ != 0) return;
        MPSetLocale("ja_JP.UTF-8", "test");
        h->scratch->Write("d.plist", Dict(Entry("NSDecimalSeparator", "<string>b</string>")));
      },
      &heldUp);
  MPSetLocale("xx_QQ.UTF-8", "test");  // no data for it: C, with a warning
  // One refresh, then both values as it left them.
  id defaults = Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults");
  const std::string decimal = Utf8(Msg(defaults, "objectForKey:", NSDecimalSeparator));
  const std::string day = Utf8(CFArrayGetValueAtIndex(
      reinterpret_cast<CFArrayRef>(Msg(defaults, "objectForKey:", NSWeekDayNameArray)), 0));
  MPSetWarningHandler(nullptr, nullptr);
  ASSERT_EQ(heldUp.changes, 1) << "the hold-up happened";
  EXPECT_TRUE((day == c && decimal == "a") || (day == japanese && decimal == "b"))
      << "day " << day << " with decimal separator " << decimal;
}

}  // namespace
