// The system root join, the machine-info parser, and the names of this machine and user.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/machine_info.h"

namespace {

TEST(UnderSystemRoot, JoinsAndRejects) {
  struct Case {
    const char *root, *path, *joined;
  };
  const Case cases[] = {
      {"/", "/etc/machine-info", "/etc/machine-info"},
      {"/tmp/sys", "/etc/machine-info", "/tmp/sys/etc/machine-info"},
      {"/tmp/sys///", "/etc/x", "/tmp/sys/etc/x"},
      {"", "/etc/x", "/etc/x"},
      {"/tmp/sys", "/etc/../../outside", ""},
      {"/tmp/sys", "/..", ""},
      {"/tmp/sys", "/etc/..", ""},
      {"/tmp/sys", "relative/path", ""},
      {"/tmp/sys", "", ""},
      // Dots that are not a whole component are ordinary names.
      {"/tmp/sys", "/etc/..hidden/a...b", "/tmp/sys/etc/..hidden/a...b"},
      {"/tmp/sys", "/etc/./x", "/tmp/sys/etc/./x"},
  };
  for (const Case &c : cases) {
    linux_facts::SetSystemRoot(c.root);
    EXPECT_EQ(linux_facts::UnderSystemRoot(c.path), c.joined) << c.root << " + " << c.path;
  }
  linux_facts::SetSystemRoot("/");
  EXPECT_EQ(linux_facts::UnderSystemRoot(std::string("/etc/a\0b", 8)), "");
}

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
    if (c.value == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.value) << c.text;
    }
  }
}

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

TEST(MachineName, PrettyNameUnderRootElseHostName) {
  EnvGuard env;
  ScratchDir root;
  linux_facts::SetSystemRoot(root.path().string());
  EXPECT_EQ(linux_facts::MachineName(), HostName());
  root.Write("etc/machine-info", "ICON_NAME=computer-laptop\nPRETTY_HOSTNAME=\"Ann's Mac\"\n");
  EXPECT_EQ(linux_facts::MachineName(), "Ann's Mac");
  root.Write("etc/machine-info", "PRETTY_HOSTNAME=\n");
  EXPECT_EQ(linux_facts::MachineName(), HostName());
  // A file longer than one read, with the name at its end.
  root.Write("etc/machine-info", std::string(10000, '#') + "\nPRETTY_HOSTNAME=Far\\ Down\n");
  EXPECT_EQ(linux_facts::MachineName(), "Far Down");
  // A folder in the file's place is no name.
  std::filesystem::remove(root.path() / "etc/machine-info");
  std::filesystem::create_directory(root.path() / "etc/machine-info");
  EXPECT_EQ(linux_facts::MachineName(), HostName());
}

TEST(UserName, LoginAndFullNameOfEffectiveUser) {
  const passwd *pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(linux_facts::UserName(true), pw->pw_name);
  std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
  gecos = gecos.substr(0, gecos.find(','));
  EXPECT_EQ(linux_facts::UserName(false), gecos.empty() ? std::string(pw->pw_name) : gecos);
  EXPECT_EQ(linux_facts::UserName(false).find(','), std::string::npos);
}

}  // namespace
