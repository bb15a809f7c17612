// Every committed fuzz seed and every input a fuzzer once crashed on, replayed with the
// fuzzers' own checks.
#include <MacPlatform/PropertyList.h>
#include <MacPlatform/Settings.h>
#include <gtest/gtest.h>
#include <host/strings.h>
#include <host/test_facilities.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expression.h"
#include "host/detail/module_file.h"
#include "host/detail/text_functions.h"
#include "test_files.h"

namespace {

// Reads each entry of one corpus folder as raw bytes, in whatever order the directory gives them,
// so the tests judge each input by itself. An empty folder fails the calling test, since its loop
// would otherwise pass without checking anything.
std::vector<std::string> Corpus(const std::string &name) {
  std::vector<std::string> inputs;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS_DIR) + "/" + name)) {
    inputs.push_back(test_files::ReadFile(entry.path().string()));
  }
  EXPECT_FALSE(inputs.empty()) << "no corpus for " << name;
  return inputs;
}

TEST(FuzzRegressions, ExpressionsAreAcceptedWithANameOrRefusedInOneLine) {
  std::vector<std::string> inputs = Corpus("expression_fuzz");
  // Once echoed a line break of the input into its one-line refusal.
  static const char kLineBreak[] =
      "CurrencyFormatter.Format(-1235.5, \"$#,##0.00\", \"\x01\0\0\n\xd0"
      "0)\")";
  // The explicit length keeps the two NUL bytes inside the text, where a plain C string would end,
  // and the minus one drops the literal's own terminator.
  inputs.push_back(std::string(kLineBreak, sizeof kLineBreak - 1));
  inputs.push_back("X(\"\r\n\t\x7f\")(");
  for (const std::string &text : inputs) {
    rbhost::Expression e;
    std::string error;
    if (rbhost::ParseExpression(text, &e, &error)) {
      EXPECT_FALSE(e.method.empty()) << text;
    } else {
      EXPECT_FALSE(error.empty()) << text;
      EXPECT_EQ(error.find_first_of("\n\r"), std::string::npos) << error;
    }
  }
}

TEST(FuzzRegressions, PropertyListsLeaveNothingAlive) {
  // A baseline, not zero, so objects alive before this test don't count against the parser.
  long objects = MPLiveObjectCount();
  for (const std::string &bytes : Corpus("plist_fuzz")) {
    // Reset for each input, so a reason left by an earlier refusal can't satisfy the check below.
    const char *why = nullptr;
    CFPropertyListRef list =
        MPParsePropertyList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &why);
    if (list) {
      CFRelease(list);
    } else {
      EXPECT_NE(why, nullptr);
    }
  }
  EXPECT_EQ(MPLiveObjectCount(), objects);
}

TEST(FuzzRegressions, ModuleChecksAnswerInOneLine) {
  // Counts the inputs passed without a problem; if every seed were refused, the loop alone would
  // still succeed.
  int accepted = 0;
  for (const std::string &bytes : Corpus("module_file_fuzz")) {
    std::optional<std::string> problem = host::detail::ModuleProblem(
        std::span(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
    if (!problem) {
      ++accepted;
    } else {
      EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
    }
  }
  EXPECT_GT(accepted, 0) << "no seed reaches the end of the checks";
}

TEST(FuzzRegressions, HostFormatAlwaysAnswersAndGivesEverythingBack) {
  long live = host::LiveStringCount();
  for (const std::string &input : Corpus("host_format_fuzz")) {
    double value = 0;
    std::string mask = input;
    // The first eight bytes become the number's bit pattern, NaN and infinities included, and the
    // rest the mask: 11 bytes give a double and a three-byte mask. Shorter input is all mask, with
    // the value 0.
    if (input.size() >= sizeof value) {
      std::memcpy(&value, input.data(), sizeof value);
      mask = input.substr(sizeof value);
    }
    REALstring format = host::NewUtf8String(mask);
    REALstring text = host::detail::FunctionFormat(value, format);
    EXPECT_NE(text, nullptr) << mask;
    // Both strings are given back on each pass, or the final count would exceed the one taken at
    // the start.
    host::UnlockString(text);
    host::UnlockString(format);
  }
  EXPECT_EQ(host::LiveStringCount(), live);
}

}  // namespace
