// rbhost run as a user would, both the one in the build tree and the installed one.
#ifndef TESTS_RBHOST_RBHOST_CLI_H
#define TESTS_RBHOST_RBHOST_CLI_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace rbhost_cli {

struct Binary {
  const char *name;
  const char *path;
};
inline const Binary kBinaries[] = {{"Built", RBHOST_PATH}, {"Installed", RBHOST_INSTALLED_PATH}};

class Cli : public ::testing::TestWithParam<Binary> {
 protected:
  // With the fixture plug-in unless told otherwise; env: NAME=value words for env(1).
  run_program::Outcome Rbhost(const std::vector<std::string> &args, bool withPlugin = true,
                              const std::vector<std::string> &env = {}) const {
    std::vector<std::string> all = env;
    all.emplace_back(GetParam().path);
    if (withPlugin) {
      all.emplace_back("--plugin");
      all.emplace_back(FIXTURE_PLUGIN_PATH);
    }
    all.insert(all.end(), args.begin(), args.end());
    return run_program::Run("env", all);
  }
  // The locale plug-in the binary finds by itself.
  run_program::Outcome Locale(const std::vector<std::string> &args,
                              const std::vector<std::string> &env = {}) const {
    return Rbhost(args, false, env);
  }
};

inline void PrintTo(const Binary &b, std::ostream *out) {
  *out << b.name << " " << b.path;
}

inline std::string ParamName(const ::testing::TestParamInfo<Binary> &info) {
  return info.param.name;
}

}  // namespace rbhost_cli

#define RBHOST_CLI_SUITE(suite)                                                     \
  class suite : public rbhost_cli::Cli {}; /* NOLINT(bugprone-macro-parentheses) */ \
  INSTANTIATE_TEST_SUITE_P(Rbhost, suite, ::testing::ValuesIn(rbhost_cli::kBinaries), rbhost_cli::ParamName)

#endif
