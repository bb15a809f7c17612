// Every example in the README and the man page, run as shown ("$ command" and the output
// under it) by the built and the installed rbhost, and its output compared.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "doc_examples.h"
#include "rbhost_cli.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using run_program::Outcome;

using doc_examples::Example;
using doc_examples::FileLines;
using doc_examples::MarkdownExamples;

std::string Unroff(std::string line) {
  for (auto [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\&", ""}, {"\\e", "\\"}}) {
    for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
      line.replace(at, from.size(), to);
  }
  return line;
}

// The man page: inside .nf/.fi, "$ " lines and the lines under them.
std::vector<Example> ManExamples(const std::string &path) {
  std::vector<std::string> lines = FileLines(path);
  std::vector<Example> examples;
  bool literal = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == ".nf") literal = true;
    if (lines[i] == ".fi") literal = false;
    if (!literal) continue;
    std::string line = Unroff(lines[i]);
    if (line.rfind("$ ", 0) == 0) {
      examples.push_back({"rbhost.1:" + std::to_string(i + 1), line.substr(2), ""});
    } else if (!examples.empty() && lines[i] != ".nf") {
      examples.back().output += line + "\n";
    }
  }
  return examples;
}

// Rows that differ from machine to machine are compared for being there, not for their value.
std::string WithoutMachineRows(const std::string &text) {
  static const std::regex kRow(R"(^  (ComputerName|UserName\(True\)|UserName\(False\)) +\S.*$)");
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out +=
        (std::regex_match(line, kRow) ? line.substr(0, line.find_first_not_of(' ', 2)) + "..." : line) + "\n";
  }
  return out;
}

RBHOST_CLI_SUITE(ExamplesTest);

TEST_P(ExamplesTest, EveryExampleGivesWhatItShows) {
  test_files::TempFolder dir;
  // What the examples name: the binary at the README's path and on PATH, and usd.plist.
  fs::create_directories(dir.Path() + "/build/bin");
  fs::create_symlink(GetParam().path, dir.Path() + "/build/bin/rbhost");
  (void)dir.Write("usd.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                  "<key>NSPositiveCurrencyFormatString</key><string>$#,##0.00</string>\n"
                  "<key>NSNegativeCurrencyFormatString</key><string>($#,##0.00)</string>\n"
                  "</dict></plist>\n");
  std::vector<Example> examples = MarkdownExamples(PROJECT_SOURCE_DIR "/README.md");
  size_t fromReadme = examples.size();
  for (Example &e : ManExamples(PROJECT_SOURCE_DIR "/host/rbhost/rbhost.1")) examples.push_back(e);
  EXPECT_GE(fromReadme, 5u);
  EXPECT_GE(examples.size() - fromReadme, 5u);
  for (const Example &e : examples) {
    SCOPED_TRACE(e.where + ": " + e.command);
    Outcome r = doc_examples::RunExample(dir.Path(), dir.Path() + "/build/bin", e.command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(WithoutMachineRows(r.out), WithoutMachineRows(e.output));
  }
}

// Read where no UTF-8 locale is set, as a newcomer's shell may be: groff warns of any character
// it cannot show there, and a line wider than the terminal's 80 columns wraps.
TEST(ManPageTest, RendersInTheCLocaleWithinEightyColumns) {
  if (run_program::Run("sh", {"-c", "command -v man"}).status != 0) GTEST_SKIP() << "no man";
  const std::string page = PROJECT_SOURCE_DIR "/host/rbhost/rbhost.1";
  Outcome r = run_program::Run("env", {"-i", "PATH=/usr/bin:/bin", "MANWIDTH=80", "man", "-l", page});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::istringstream in(r.out);
  size_t lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    })) << line;
  }
  EXPECT_GT(lines, 100u);
}

}  // namespace
