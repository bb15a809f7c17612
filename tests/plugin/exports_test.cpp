// The module shows the host its entry point and __procinfo, and nothing else of its own.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

#include "plugin_test_support.h"

TEST(ModuleExports, OnlyTheEntryPointAndProcInfo) {
  std::string command = std::string(NM_PROGRAM) + " -D --defined-only '" + plugin_test::PluginPath() + "'";
  FILE *nm = popen(command.c_str(), "r");
  ASSERT_TRUE(nm) << command;
  std::set<std::string> defined;
  char line[512];
  while (fgets(line, sizeof line, nm)) {
    std::string entry(line);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    std::string::size_type space = entry.rfind(' ');
    std::string name = space == std::string::npos ? entry : entry.substr(space + 1);
    // Linker-made markers are not the plug-in's own.
    if (name.empty() || name.starts_with("_end") || name == "_edata" || name == "__bss_start" ||
        name == "_init" || name == "_fini")
      continue;
    defined.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0) << command;
  EXPECT_EQ(defined, (std::set<std::string>{"REALPluginMain", "__procinfo"}));
}
