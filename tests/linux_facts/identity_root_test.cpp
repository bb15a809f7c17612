// The machine-info parser, the text rules for names, and the names of
// this machine and user.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/machine_info.h"
#include "linux_facts/system_files.h"
#include "test_files.h"

namespace {

TEST(ShellAssignment, UndoesQuotingAndNeverExpands) {
  struct Case {
    const char *text;
    const char *value;  // nullptr: none
  };
  const Case cases[] = {
      {"PRETTY_HOSTNAME=Plain\n", "Plain"},
      {"PRETTY_HOSTNAME=\"Lennart's Laptop\"\n", "Lennart's Laptop"},
      {"PRETTY_HOSTNAME='Say \"hi\"'\n", "Say \"hi\""},
      {"PRETTY_HOSTNAME=\"a \\\"b\\\" \\\\ \\$HOME `x`\"\n", "a \"b\" \\ $HOME `x`"},
      {"PRETTY_HOSTNAME=$(reboot)\n", "$(reboot)"},
      {"PRETTY_HOSTNAME=My\\ Box # comment\n", "My Box"},
      {"PRETTY_HOSTNAME=\"K\xC3\xBC"
       "che\"\n",
       "K\xC3\xBC"
       "che"},
      {"# PRETTY_HOSTNAME=Commented\nICON_NAME=computer\n", nullptr},
      {"PRETTY_HOSTNAMEX=Other\n", nullptr},
      {"  PRETTY_HOSTNAME=Indented\n", "Indented"},
      {"PRETTY_HOSTNAME=\"Unterminated\n", nullptr},
      {"PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Second\n", "Second"},
      {"PRETTY_HOSTNAME=\n", ""},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    const std::optional<std::string> got = linux_facts::ShellAssignment(c.text, "PRETTY_HOSTNAME");
    // None and empty differ: "PRETTY_HOSTNAME=" gives an empty string, while a commented line, a
    // longer name or an unclosed quote gives no value.
    if (c.value == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      // ASSERT leaves the test here, so the next line never dereferences an empty optional.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.value) << c.text;
    }
  }
}

std::string HostName() {
  char host[256] = {};
  // One byte of the zeroed buffer is held back, so even a name that fills the rest ends in a null.
  gethostname(host, sizeof host - 1);
  return host;
}

// etc/machine-info and etc/hostname laid out every way a root may hold them; beside the root lies
// a file and a folder of the real system's kind that must never be read. With neither, the
// kernel's host name.
TEST(MachineName, PrettyNameElseHostnameReadInsideTheRootElseTheKernels) {
  namespace fs = std::filesystem;
  EnvGuard env;
  test_files::TempFolder scratch;
  const fs::path root = std::filesystem::path(scratch.Path()) / "root";
  // Any read that escapes the root finds "Outside", which no case expects.
  scratch.Write("info", "PRETTY_HOSTNAME=Outside\n");
  scratch.Write("outside-etc/machine-info", "PRETTY_HOSTNAME=Outside\n");
  const std::string outsideFile = (std::filesystem::path(scratch.Path()) / "info").string();
  const std::string outsideEtc = (std::filesystem::path(scratch.Path()) / "outside-etc").string();
  auto write = [&](const std::string &text) { scratch.Write("root/etc/machine-info", text); };
  auto hostname = [&](const std::string &text) { scratch.Write("root/etc/hostname", text); };
  auto link = [&](const std::string &target, const std::string &at) {
    fs::create_directories((root / at).parent_path());
    fs::create_symlink(target, root / at);
  };
  // The byte is joined on as a char, since inside one literal \xFC would take the following "c" as
  // another hex digit.
  const std::string kuecheLatin1 = std::string("K") + '\xFC' + "che";
  const std::string padding = "\nPRETTY_HOSTNAME=Far\\ Down\n";
  // The filler and the padding together make exactly kShortFileLimit bytes. One more "#" and the
  // whole file must be passed over: reading just the first part would still find "Far Down", as
  // only the last newline would be cut off.
  const size_t fill = linux_facts::kShortFileLimit - padding.size();
  struct Case {
    const char *what;
    // Run only once the loop has emptied the root, as each case needs its own layout.
    std::function<void()> lay;
    std::string name;  // empty: the host name
  };
  const Case cases[] = {
      {"no file", [] {}, ""},
      {"a name", [&] { write("ICON_NAME=computer-laptop\nPRETTY_HOSTNAME=\"Ann's Mac\"\n"); }, "Ann's Mac"},
      {"an empty name", [&] { write("PRETTY_HOSTNAME=\n"); }, ""},
      {"at the limit", [&] { write(std::string(fill, '#') + padding); }, "Far Down"},
      {"past the limit", [&] { write(std::string(fill + 1, '#') + padding); }, ""},
      {"Latin-1", [&] { write("PRETTY_HOSTNAME=\"" + kuecheLatin1 + "\"\n"); }, "K\u00FCche"},
      {"a folder", [&] { fs::create_directories(root / "etc/machine-info"); }, ""},
      {"a FIFO",
       [&] {
         // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait until
         // the alarm.
         fs::create_directories(root / "etc");
         mkfifo((root / "etc/machine-info").c_str(), 0600);
       },
       ""},
      {"a link out", [&] { link(outsideFile, "etc/machine-info"); }, ""},
      {"a linked folder out", [&] { link(outsideEtc, "etc"); }, ""},
      {"a link climbing",
       [&] {
         // The target climbs four levels from etc, which is one level below the root. The climb
         // must stop at the root, so the link ends at root/info.
         link("../../../../info", "etc/machine-info");
         scratch.Write("root/info", "PRETTY_HOSTNAME=Inside\n");
       },
       "Inside"},
      {"a linked folder inside",
       [&] {
         // The absolute target counts from the top of the root, so it means root/usr/etc and not
         // the real system's /usr/etc.
         link("/usr/etc", "etc");
         scratch.Write("root/usr/etc/machine-info", "PRETTY_HOSTNAME=Inside\n");
       },
       "Inside"},
      {"a device", [&] { link("/dev/zero", "etc/machine-info"); }, ""},
      // No pretty name: the root's etc/hostname, its first line that is not blank or a comment.
      {"a hostname", [&] { hostname("rootbox\n"); }, "rootbox"},
      {"a hostname after comments", [&] { hostname("# by hand\n\n  \t\n  rootbox \r\nother\n"); }, "rootbox"},
      {"a hostname with no newline", [&] { hostname("rootbox"); }, "rootbox"},
      {"a hostname of comments", [&] { hostname("# none\n\n"); }, ""},
      {"a Latin-1 hostname", [&] { hostname(kuecheLatin1 + "\n"); }, "K\u00FCche"},
      {"a hostname under a pretty name",
       [&] {
         hostname("rootbox\n");
         write("PRETTY_HOSTNAME=Pretty\n");
       },
       "Pretty"},
      {"a hostname under an empty pretty name",
       [&] {
         hostname("rootbox\n");
         write("PRETTY_HOSTNAME=\n");
       },
       "rootbox"},
      {"a hostname past the limit",
       [&] { hostname("rootbox\n" + std::string(linux_facts::kShortFileLimit, '#')); }, ""},
      {"a hostname linked out",
       [&] {
         scratch.Write("hostname", "outside\n");
         link(scratch.Path() + "/hostname", "etc/hostname");
       },
       ""},
  };
  linux_facts::SetSystemRoot(root.string());
  alarm(10);  // a FIFO read that blocked would hang: fail instead
  for (const Case &c : cases) {
    // remove_all deletes a symbolic link itself and not what it points to, so the outside folder
    // survives the case that links etc to it.
    fs::remove_all(root);
    fs::create_directories(root);
    c.lay();
    EXPECT_EQ(linux_facts::MachineName(), c.name.empty() ? HostName() : c.name) << c.what;
  }
  // Cancels the pending alarm, whose signal would otherwise end the process during a later test.
  alarm(0);
}

TEST(SystemText, UnicodeKeptElseLatin1) {
  // Text that is not valid UTF-8 is read as Latin-1, a character for each byte: E2 82 becomes
  // U+00E2 and U+0082, written C3 A2 C2 82. Overlong forms and surrogates count as invalid too.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Ann's Mac", "Ann's Mac"},
      {"K\u00FCche", "K\u00FCche"},
      {std::string("K") + '\xFC' + "che", "K\u00FCche"},
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},              // a sequence cut short
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // an overlong "/"
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
      {"\U0001F600", "\U0001F600"},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(linux_facts::SystemTextAsUtf8(in), out) << in;
}

TEST(SystemText, CutBeforeACharacterThatDoesNotFit) {
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
  };
  // The limit is in bytes. "a", an emoji of four bytes and "b" make six: at 4 only "a" fits, at 5
  // the emoji does too. Bytes that are not UTF-8 are cut right at the limit, so a run of
  // continuation bytes is not backed over down to nothing.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abcde", 5, "abcde"},
      {"abcd\u00E9", 5, "abcd"},    // é would be split
      {"ab\u20AC", 5, "ab\u20AC"},  // € ends at the limit
      {"abc\u20AC", 5, "abc"},
      {"a\U0001F600b", 4, "a"},
      {"a\U0001F600b", 5, "a\U0001F600"},
      {std::string(6, '\xC4'), 5, std::string(5, '\xC4')},  // not UTF-8: bytes
      {std::string(6, '\x80'), 5, std::string(5, '\x80')},
      {"", 0, ""},
      {"\u00E9", 0, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(linux_facts::CutAtCharacter(c.text, c.max), c.cut) << c.text << " " << c.max;
  // Each é takes two bytes, so byte 255 would split the 128th one and the cut falls back to 254,
  // after 127 whole characters.
  std::string e200;
  for (int i = 0; i < 200; ++i) e200 += "\u00E9";
  EXPECT_EQ(linux_facts::CutAtCharacter(e200, 255), e200.substr(0, 254));
}

TEST(UserName, LoginAndFullNameOfEffectiveUser) {
  const passwd *pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(linux_facts::UserName(true), pw->pw_name);
  std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
  // The full name is the part of the field before the first comma. Without a comma find gives
  // npos, and substr keeps it all.
  gecos = gecos.substr(0, gecos.find(','));
  // An account with no full name is told by its login name, so the result is not empty.
  EXPECT_EQ(linux_facts::UserName(false), gecos.empty() ? std::string(pw->pw_name) : gecos);
  EXPECT_EQ(linux_facts::UserName(false).find(','), std::string::npos);
}

}  // namespace
