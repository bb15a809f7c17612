// A fallback met on every call is told to the user once, to the handler set now, or to standard
// error when none is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_facts/linux_facts.h"

namespace {

void Collect(const char *message, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(message);
}

TEST(Warnings, EachMessageOnceUntilForgotten) {
  std::vector<std::string> told;
  linux_facts::ForgetWarnings();
  linux_facts::SetWarningHandler(Collect, &told);
  for (const char *m : {"a", "b", "a", "b", "a"}) linux_facts::Warn(m);
  EXPECT_EQ(told, (std::vector<std::string>{"a", "b"}));
  linux_facts::ForgetWarnings();
  linux_facts::Warn("a");
  EXPECT_EQ(told.size(), 3u);
  linux_facts::SetWarningHandler(nullptr, nullptr);
  testing::internal::CaptureStderr();
  linux_facts::Warn("c");  // with no handler: standard error, once
  linux_facts::Warn("c");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MacPlatform: c\n");
  linux_facts::SetWarningHandler(Collect, &told);
  linux_facts::Warn("c");
  EXPECT_EQ(told.back(), "a") << "told already";
  linux_facts::Warn("d");
  EXPECT_EQ(told.back(), "d");
  linux_facts::SetWarningHandler(nullptr, nullptr);
  linux_facts::ForgetWarnings();
}

}  // namespace
