// The system-file reader on a scratch root: links that climb out, loops, linked folders,
// things that are not files, sizes at and past the limit. Every case runs twice, resolved by
// the kernel and by hand, and both must answer the same.
#include "linux_facts/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The scratch folder holds "secret" beside "root", so a link that escaped would find it.
class SystemFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    linux_facts::ForceManualResolutionForTesting(GetParam());
    root_ = std::filesystem::path(scratch_.Path()) / "root";
    scratch_.Write("secret", "outside");
    scratch_.Write("root/secret", "inside");
    scratch_.Write("root/etc/name", "plain");
    scratch_.Write("root/data/file", "in data");
    linux_facts::SetSystemRoot(root_.string());
  }
  void TearDown() override { linux_facts::ForceManualResolutionForTesting(false); }

  void Link(const std::string &target, const std::string &at) const {
    fs::create_directories((root_ / at).parent_path());
    fs::create_symlink(target, root_ / at);
  }
  std::string Outside() const { return (std::filesystem::path(scratch_.Path()) / "secret").string(); }

  EnvGuard env_;  // puts the root back to "/"
  test_files::TempFolder scratch_;
  fs::path root_;
};

TEST_P(SystemFilesTest, LinksResolveInsideTheRoot) {
  Link("/etc/name", "etc/abs");
  Link("../../../../../secret", "etc/climb");
  Link(Outside(), "etc/out");
  Link("/data", "etc/linked");
  Link("../../../..", "etc/up");
  Link(scratch_.Path(), "etc/outdir");
  Link("loop2", "etc/loop1");
  Link("loop1", "etc/loop2");
  Link("self", "etc/self");
  Link("name/", "etc/slash");
  Link("/", "etc/rootlink");
  struct Case {
    const char *path;
    const char *content;  // nullptr: refused
  };
  const Case cases[] = {
      {"/etc/name", "plain"},
      {"/etc/abs", "plain"},
      {"/etc/climb", "inside"},
      {"/../../etc/name", "plain"},
      {"/etc/../../../secret", "inside"},
      {"/etc/linked/file", "in data"},
      {"/etc/up/secret", "inside"},
      {"/etc/up/etc/up/etc/linked/file", "in data"},
      {"/etc/rootlink/secret", "inside"},
      {"/etc/out", nullptr},
      {"/etc/outdir/secret", nullptr},
      {"/etc/loop1", nullptr},
      {"/etc/self", nullptr},
      {"/etc/slash", nullptr},
      {"/etc/name/", nullptr},
      {"/etc/name/more", nullptr},
      {"/etc/missing", nullptr},
      {"/missing/name", nullptr},
      {"/etc", nullptr},
      {"/", nullptr},
      {"etc/name", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    const std::optional<std::string> got = linux_facts::ReadSystemFile(c.path, 1024);
    if (c.content == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path << " gave " << *got;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.content) << c.path;
    }
  }
  EXPECT_FALSE(linux_facts::ReadSystemFile(std::string_view("/etc/name\0x", 11), 1024));
}

// A root given with trailing slashes is the same root; "/" and "" are the whole file system.
TEST_P(SystemFilesTest, TrailingSlashesNameTheSameRoot) {
  for (const std::string &spelled : {root_.string() + "/", root_.string() + "///"}) {
    linux_facts::SetSystemRoot(spelled);
    EXPECT_EQ(linux_facts::SystemRootPath(), root_.string());
    EXPECT_EQ(linux_facts::ReadSystemFile("/etc/name", 64).value_or("(none)"), "plain") << spelled;
  }
  for (const char *whole : {"/", "", "///"}) {
    linux_facts::SetSystemRoot(whole);
    EXPECT_EQ(linux_facts::SystemRootPath(), "") << whole;
  }
}

// The kernel follows at most 40 links in one lookup; so does the walk by hand.
TEST_P(SystemFilesTest, FortyLinksAndNoMore) {
  for (int i = 0; i < 41; ++i) Link("c" + std::to_string(i + 1), "etc/c" + std::to_string(i));
  Link("/etc/name", "etc/c41");
  EXPECT_EQ(linux_facts::ReadSystemFile("/etc/c2", 64).value_or("(none)"), "plain");
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/c1", 64));
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/c0", 64));
}

TEST_P(SystemFilesTest, OnlyRegularFilesWithinTheLimit) {
  ASSERT_EQ(mkfifo((root_ / "etc/fifo").c_str(), 0600), 0);
  Link("/dev/zero", "etc/zero");
  Link("fifo", "etc/tofifo");
  scratch_.Write("root/etc/at", std::string(100, 'a'));
  scratch_.Write("root/etc/over", std::string(101, 'o'));
  scratch_.Write("root/etc/void", "");
  alarm(10);  // a FIFO opened for reading blocks until a writer comes: fail, never hang
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/fifo", 100));
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/tofifo", 100));
  alarm(0);
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/zero", 100));
  EXPECT_EQ(linux_facts::ReadSystemFile("/etc/at", 100).value_or("(none)"), std::string(100, 'a'));
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/over", 100));
  EXPECT_EQ(linux_facts::ReadSystemFile("/etc/void", 0).value_or("(none)"), "");
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/name", 0));
}

TEST_P(SystemFilesTest, LinkTextWithoutFollowingTheLastComponent) {
  Link("../usr/share/zoneinfo/Asia/Tokyo", "etc/localtime");
  Link("/etc", "etclink");
  Link(Outside(), "etc/out");
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/etc/localtime", "../usr/share/zoneinfo/Asia/Tokyo"},
      {"/etclink/localtime", "../usr/share/zoneinfo/Asia/Tokyo"},
      {"/../etc/localtime", "../usr/share/zoneinfo/Asia/Tokyo"},
      {"/etc/out", Outside()},  // the text only; what it names is never opened
      {"/etc/name", std::nullopt},
      {"/etc/missing", std::nullopt},
      {"/etc/localtime/", std::nullopt},
      {"/etc/..", std::nullopt},
      {"etc/localtime", std::nullopt},
  };
  for (const auto &[path, target] : cases) EXPECT_EQ(linux_facts::ReadSystemLink(path), target) << path;
}

TEST_P(SystemFilesTest, FoldersListedAndWalkedInsideTheRoot) {
  scratch_.Write("root/usr/share/zoneinfo/Asia/Tokyo", "TZif");
  scratch_.Write("root/usr/share/zoneinfo/UTC", "TZif");
  Link("UTC", "usr/share/zoneinfo/Zulu");
  Link("../../../..", "usr/share/zoneinfo/up");
  auto names = [](const std::optional<std::vector<linux_facts::SystemFolderEntry>> &list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const auto &e : *list)
      out.push_back(e.name + (e.kind == DT_DIR ? "/" : e.kind == DT_LNK ? "@" : ""));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(linux_facts::ListSystemFolder("/usr/share/zoneinfo")),
            (std::vector<std::string>{"Asia/", "UTC", "Zulu@", "up@"}));
  // Through a link that climbs: the root's own top folder, not the scratch folder around it.
  EXPECT_EQ(names(linux_facts::ListSystemFolder("/usr/share/zoneinfo/up/")),
            (std::vector<std::string>{"data/", "etc/", "secret", "usr/"}));
  EXPECT_FALSE(linux_facts::ListSystemFolder("/etc/name"));
  EXPECT_FALSE(linux_facts::ListSystemFolder("/nowhere"));

  const linux_facts::UniqueFd dir =
      linux_facts::OpenSystemPath("/usr/share/zoneinfo/up/etc", O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(dir);
  struct stat seen, expected;
  ASSERT_EQ(fstat(dir.Get(), &seen), 0);
  ASSERT_EQ(stat((root_ / "etc").c_str(), &expected), 0);
  EXPECT_EQ(seen.st_ino, expected.st_ino);
  EXPECT_NE(fcntl(dir.Get(), F_GETFD) & FD_CLOEXEC, 0);
}

// A kernel without openat2, or a filter that forbids it: the walk by hand takes over. The
// filter stays on the child process the test forks.
[[noreturn]] void ReadWithOpenat2Refused(int refusal) {
  linux_facts::ForceManualResolutionForTesting(false);
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(refusal)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
    _exit(2);
  const bool ok = linux_facts::ReadSystemFile("/etc/climb", 64) == "inside" &&
                  !linux_facts::ReadSystemFile("/etc/out", 64);
  _exit(ok ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Resolution, SystemFilesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? std::string("ByHand") : std::string("Kernel");
                         });

// The whole file system as root: ordinary resolution, and still only regular files.
TEST(SystemFiles, DefaultRootReadsTheSystemBounded) {
  EnvGuard env;
  EXPECT_FALSE(linux_facts::ReadSystemFile("/dev/zero", 4096));
  EXPECT_FALSE(linux_facts::ReadSystemFile("/dev/null", 4096));
  EXPECT_FALSE(linux_facts::ReadSystemFile("/proc/self", 4096));
  // Files of /proc say 0 bytes and hold more: the read stops one past the limit.
  const std::optional<std::string> status = linux_facts::ReadSystemFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_FALSE(linux_facts::ReadSystemFile("/proc/self/status", 16));
}

TEST(SystemFiles, KernelRefusalFallsBackToTheWalk) {
  EnvGuard env;
  test_files::TempFolder scratch;
  scratch.Write("secret", "outside");
  scratch.Write("root/secret", "inside");
  fs::create_directories(std::filesystem::path(scratch.Path()) / "root/etc");
  fs::create_symlink("../../../../../secret", std::filesystem::path(scratch.Path()) / "root/etc/climb");
  fs::create_symlink(std::filesystem::path(scratch.Path()) / "secret",
                     std::filesystem::path(scratch.Path()) / "root/etc/out");
  linux_facts::SetSystemRoot((std::filesystem::path(scratch.Path()) / "root").string());
  for (const int refusal : {ENOSYS, EPERM})
    EXPECT_EXIT(ReadWithOpenat2Refused(refusal), ::testing::ExitedWithCode(0), "") << refusal;
}

TEST(SystemFiles, MissingRootGivesNothing) {
  EnvGuard env;
  linux_facts::SetSystemRoot("/nonexistent-root");
  EXPECT_FALSE(linux_facts::ReadSystemFile("/etc/passwd", 1 << 20));
  EXPECT_FALSE(linux_facts::ReadSystemLink("/etc/localtime"));
  EXPECT_FALSE(linux_facts::ListSystemFolder("/"));
}

}  // namespace
