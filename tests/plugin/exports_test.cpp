// The module shows the host its entry point and __procinfo, and nothing else of its own.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "plugin_test_support.h"
#include "run_program.h"

TEST(ModuleExports, OnlyTheEntryPointAndProcInfo) {
  const run_program::Outcome nm =
      run_program::Run(NM_PROGRAM, {"-D", "--defined-only", plugin_test::PluginPath()});
  ASSERT_EQ(nm.status, 0) << nm.err;
  std::set<std::string> defined;
  std::istringstream lines(nm.out);
  for (std::string entry; std::getline(lines, entry);) {
    std::string::size_type space = entry.rfind(' ');
    std::string name = space == std::string::npos ? entry : entry.substr(space + 1);
    // Linker-made markers are not the plug-in's own.
    if (name.empty() || name.starts_with("_end") || name == "_edata" || name == "__bss_start" ||
        name == "_init" || name == "_fini")
      continue;
    defined.insert(name);
  }
  EXPECT_EQ(defined, (std::set<std::string>{"REALPluginMain", "__procinfo"}));
}
