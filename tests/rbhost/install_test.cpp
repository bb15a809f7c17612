// The installed tree: rbhost finds its plug-in with no option, and the CMake package builds an
// embedding of the host runtime.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

int Shell(const std::string &command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("rbhost-install-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  const fs::path prefix = RBHOST_TEST_PREFIX;
  const bool installed = fs::exists(prefix);
};

TEST_F(InstallTest, InstalledRbhostReportsWithNoOption) {
  ASSERT_TRUE(installed);
  fs::path out = root / "report.txt";
  // Run from elsewhere, so nothing is found by the build tree's layout.
  ASSERT_EQ(Shell("cd / && '" + (prefix / "bin/rbhost").string() + "' report >'" + out.string() + "' 2>&1"),
            0)
      << std::ifstream(out).rdbuf();
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_NE(text.str().find("\nCurrencyFormatter\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\nSample amounts\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(prefix / "share/man/man1/rbhost.1"));
}

#ifndef RBHOST_SANITIZED
TEST_F(InstallTest, PackageBuildsAnEmbeddingOfTheRuntime) {
  ASSERT_TRUE(installed);
  fs::path src = root / "consumer";
  fs::create_directories(src);
  std::ofstream(src / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                           "project(consumer CXX)\n"
                                           "set(CMAKE_CXX_STANDARD 20)\n"
                                           "find_package(rbhost 1 REQUIRED)\n"
                                           "add_executable(consumer main.cpp)\n"
                                           "target_link_libraries(consumer PRIVATE rbhost::host_runtime)\n";
  std::ofstream(src / "main.cpp")
      << "#include <host/plugin.h>\n#include <host/strings.h>\n"
         "int main() {\n"
         "  host::StringRef s(host::NewUtf8String(\"x\"));\n"
         "  return host::HostVersion() == 5.5 && host::Resolver()(\"REALBuildString\") ? 0 : 1;\n"
         "}\n";
  std::string log = (root / "consumer.log").string();
  std::string build = (root / "consumer-build").string();
  ASSERT_EQ(Shell("'" CMAKE_COMMAND "' -S '" + src.string() + "' -B '" + build + "' -DCMAKE_PREFIX_PATH='" +
                  prefix.string() + "' >'" + log + "' 2>&1 && '" CMAKE_COMMAND "' --build '" + build +
                  "' >>'" + log + "' 2>&1 && '" + build + "/consumer'"),
            0)
      << std::ifstream(log).rdbuf();
}
#endif

}  // namespace
