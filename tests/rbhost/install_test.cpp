// The installed tree as a user and an embedding program meet it: rbhost finds its plug-in with
// no option, a program built against the package (CMake or pkg-config) loads the installed
// plug-in with no environment variable, and the completion, man page and licence are there.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using run_program::Outcome;
using run_program::Quoted;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(prefix / "bin/rbhost")) << "the install fixture did not run";
  }
  // A shell line with a clean environment: no LD_LIBRARY_PATH, nothing of the build's.
  Outcome Shell(const std::string &line) const {
    return run_program::Run("env", {"-i", "PATH=/usr/bin:/bin", "HOME=" + folder.Path(), "sh", "-c", line},
                            300);
  }
  const test_files::TempFolder folder;
  const fs::path root = folder.Path();
  const fs::path prefix = RBHOST_TEST_PREFIX;
};

TEST_F(InstallTest, InstalledRbhostReportsWithNoOption) {
  // Run from elsewhere, so nothing is found by the build tree's layout.
  Outcome r = Shell("cd / && " + Quoted((prefix / "bin/rbhost").string()) + " report");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nCurrencyFormatter\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nSample amounts\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(prefix / "share/man/man1/rbhost.1"));
  EXPECT_EQ(test_files::ReadFile((prefix / "share/doc/rbhost/reference.md").string()),
            test_files::ReadFile(PROJECT_SOURCE_DIR "/docs/reference.md"));
  EXPECT_TRUE(fs::is_symlink(prefix / "lib/libMacPlatform.so.1"));  // a versioned platform library
  EXPECT_TRUE(fs::is_symlink(prefix / "lib/librbhost.so.1"));
  EXPECT_EQ(
      test_files::ReadFile((prefix / "share/doc/LocalePlugin/LICENSE").string()).rfind("MIT License\n", 0),
      0u);
  EXPECT_TRUE(fs::exists(fs::path(PROJECT_SOURCE_DIR) / "LICENSE"));
  // The public headers are the API; the test facilities are not among them.
  EXPECT_TRUE(fs::exists(prefix / "include/rbhost/host/plugin.h"));
  EXPECT_FALSE(fs::exists(prefix / "include/rbhost/host/test_facilities.h"));
  EXPECT_TRUE(fs::exists(prefix / "include/rbhost/platform/MacPlatform/Settings.h"));
}

// Completion as bash runs it: COMP_WORDS and COMP_CWORD in, COMPREPLY out. bash splits a word
// at "=" (it is in COMP_WORDBREAKS), so "--tz=Asia/Tok" arrives as "--tz" "=" "Asia/Tok" and a
// reply stands for "Asia/Tok" alone; with "=" taken out of COMP_WORDBREAKS the word is whole
// and a reply must keep "--tz=" in front.
TEST_F(InstallTest, BashCompletesOptionsCommandsAndValues) {
  const std::string script = (prefix / "share/bash-completion/completions/rbhost").string();
  const std::string rbhost = (prefix / "bin/rbhost").string();
  test_files::TempFolder files;
  (void)files.Write("prefs.plist", "");
  const std::string folder = files.Path() + "/";
  struct Case {
    std::string words;  // what is typed, the last word being completed
    std::vector<std::string> expected;
  } cases[] = {
      {"--lo", {"--locale"}},
      {"--defaults", {"--defaults", "--defaults-only"}},
      {"--co", {"--color"}},
      {"rep", {"report"}},
      {"--json l", {"list", "locales"}},
      {"--color rep", {"report"}},  // --color takes its value only after "="
      {"--locale de_CH", {"de_CH"}},
      {"--locale=sr_Latn_R", {"sr_Latn_RS"}},
      {"--locale=de_D", {"de_DE"}},
      {"--tz Europe/Berl", {"Europe/Berlin"}},
      {"--tz=Asia/Tok", {"Asia/Tokyo"}},
      {"--color=", {"always", "auto", "never"}},
      {"--color=n", {"never"}},
      {"--host-version=5.", {"5.4", "5.5"}},
      {"--system-version=10", {"1000", "1039", "1058"}},
      {"--defaults=" + folder + "pre", {folder + "prefs.plist"}},
      {"--plugin " + folder + "pre", {folder + "prefs.plist"}},
      {"--system-root=" + folder.substr(0, folder.size() - 1), {folder.substr(0, folder.size() - 1)}},
      {"eval LocaleInfo.DayN", {"LocaleInfo.DayName", "LocaleInfo.DayNameAbbrev"}},
      {"eval GetLabelC", {"GetLabelColor"}},
  };
  auto complete = [&](const std::string &words) {
    Outcome r =
        Shell("bash -c " + Quoted(". " + Quoted(script) + " && COMP_WORDS=(" + Quoted(rbhost) + " " + words +
                                  ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _rbhost && "
                                  "printf '%s\\n' \"${COMPREPLY[@]}\" | sort"));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words);
    const size_t last = c.words.rfind(' ') == std::string::npos ? 0 : c.words.rfind(' ') + 1;
    const size_t equals = c.words.find('=', last);
    std::string expected, whole;
    for (const std::string &e : c.expected) {
      expected += e + "\n";
      whole += c.words.substr(last, equals + 1 - last) + e + "\n";
    }
    if (equals == std::string::npos) {
      EXPECT_EQ(complete(c.words), expected);
      continue;
    }
    // As bash splits it, with the value typed or not yet.
    const std::string value = c.words.substr(equals + 1);
    std::string split = c.words.substr(0, equals) + " =" + (value.empty() ? "" : " " + value);
    EXPECT_EQ(complete(split), expected) << split;
    EXPECT_EQ(complete(c.words), whole) << "as one word";
  }
}

#ifndef RBHOST_SANITIZED
// A program of one's own, linked against the installed runtime, loads the installed plug-in:
// the runtime finds it beside its own file, and the plug-in finds the platform library by its
// RUNPATH, with no environment variable.
const char kEmbedding[] =
    "#include <host/plugin.h>\n#include <host/strings.h>\n#include <cstdio>\n"
    "int main() {\n"
    "  std::string error;\n"
    "  auto plugin = host::LoadPlugin(host::DefaultPluginPath(), false, &error);\n"
    "  if (!plugin) { std::printf(\"%s\\n\", error.c_str()); return 1; }\n"
    "  host::Value day;\n"
    "  host::Value two[1] = {host::Value::OfInteger(2)};\n"
    "  if (!plugin->Call(\"LocaleInfo\", \"DayName\", two, &day, &error)) return 2;\n"
    "  std::printf(\"%s %s\\n\", host::DefaultPluginPath().c_str(), host::ToUtf8(day.string).c_str());\n"
    "  return 0;\n"
    "}\n";

TEST_F(InstallTest, CMakePackageBuildsAnEmbeddingThatLoadsThePlugin) {
  folder.Write("src/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\n"
               "project(consumer CXX)\n"
               "set(CMAKE_CXX_STANDARD 20)\n"
               "find_package(rbhost 1 REQUIRED)\n"
               "add_executable(consumer main.cpp)\n"
               "target_link_libraries(consumer PRIVATE rbhost::host_runtime)\n");
  folder.Write("src/main.cpp", kEmbedding);
  const std::string build = (root / "build").string();
  Outcome b = Shell(Quoted(CMAKE_COMMAND) + " -S " + Quoted((root / "src").string()) + " -B " +
                    Quoted(build) + " -DCMAKE_PREFIX_PATH=" + Quoted(prefix.string()) + " >/dev/null && " +
                    Quoted(CMAKE_COMMAND) + " --build " + Quoted(build) + " >/dev/null");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  Outcome r = Shell("LC_ALL=de_DE.UTF-8 " + Quoted(build + "/consumer"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, (prefix / "lib/rbhost/LocalePlugin.so").string() + " Montag\n");
}

TEST_F(InstallTest, PkgConfigFileBuildsAnEmbeddingThatLoadsThePlugin) {
  folder.Write("main.cpp", kEmbedding);
  const std::string pc = "PKG_CONFIG_PATH=" + Quoted((prefix / "lib/pkgconfig").string()) + " pkg-config";
  // No -rpath of the test's own: the package carries what a prefix of its own needs.
  Outcome b = Shell("c++ -std=c++20 -o " + Quoted((root / "consumer").string()) + " " +
                    Quoted((root / "main.cpp").string()) + " $(" + pc + " --cflags --libs rbhost)");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  Outcome r = Shell("LC_ALL=fr_FR.UTF-8 " + Quoted((root / "consumer").string()));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("/lib/rbhost/LocalePlugin.so lundi\n")) << r.out;
}

// The README's embedding lines, each block run as written in a copy of the installed example,
// with a clean environment that names the prefix only as the README says to.
std::vector<std::vector<std::string>> ReadmeEmbeddingBlocks() {
  const std::string readme = test_files::ReadFile(std::string(PROJECT_SOURCE_DIR) + "/README.md");
  const size_t from = readme.find("### Embedding the runtime\n");
  const size_t to = readme.find("\n- **Threads.**", from);
  std::vector<std::vector<std::string>> blocks;
  bool inBlock = false;
  size_t at = from;
  while (from != std::string::npos && at < to) {
    const size_t end = readme.find('\n', at);
    const std::string line = readme.substr(at, end - at);
    if (line.starts_with("    ")) {
      if (!inBlock) blocks.emplace_back();
      blocks.back().push_back(line.substr(4));
    }
    inBlock = line.starts_with("    ");
    at = end + 1;
  }
  return blocks;
}

TEST_F(InstallTest, ReadmeEmbeddingLinesBuildTheExampleAndItRuns) {
  const std::vector<std::vector<std::string>> blocks = ReadmeEmbeddingBlocks();
  ASSERT_EQ(blocks.size(), 2u) << "one block for pkg-config, one for CMake";
  const fs::path example = prefix / "share/doc/LocalePlugin/examples/embed";
  ASSERT_TRUE(fs::exists(example / "embed.cpp"));
  int n = 0;
  for (const std::vector<std::string> &block : blocks) {
    const fs::path copy = root / ("copy" + std::to_string(++n));
    fs::copy(example, copy, fs::copy_options::recursive);
    std::string script =
        "cd " + Quoted(copy.string()) + " && PKG_CONFIG_PATH=" + Quoted((prefix / "lib/pkgconfig").string()) +
        " && CMAKE_PREFIX_PATH=" + Quoted(prefix.string()) + " && export PKG_CONFIG_PATH CMAKE_PREFIX_PATH";
    for (const std::string &line : block) script += " && " + line;
    SCOPED_TRACE(script);
    Outcome r = Shell(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("￥1,234, 月曜日, Asia/Tokyo\n4 threads x 1000 calls: 0 answers differ\n"))
        << r.out;
  }
}
#endif

}  // namespace
