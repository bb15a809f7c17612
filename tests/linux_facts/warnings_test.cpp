// A fallback met on every call is told to the user once, and only to the handler set now.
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
  linux_facts::Warn("c");  // dropped, and not remembered as told
  linux_facts::SetWarningHandler(Collect, &told);
  linux_facts::Warn("c");
  EXPECT_EQ(told.back(), "c");
  linux_facts::SetWarningHandler(nullptr, nullptr);
  linux_facts::ForgetWarnings();
}

}  // namespace
