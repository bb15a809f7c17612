#include "env_guard.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "linux_facts/linux_facts.h"

namespace {
const char *const kVariables[] = {"LC_ALL",   "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT",
                                  "LC_CTYPE", "LANG",    "TZ",         "TZDIR"};
}

EnvGuard::EnvGuard() {
  for (const char *name : kVariables) {
    const char *v = getenv(name);
    saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(name);
  }
}

EnvGuard::~EnvGuard() {
  for (const auto &[name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  linux_facts::SetSystemRoot("/");
}

void EnvGuard::Set(const char *name, const char *value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "linux_facts_XXXXXX").string();
  if (mkdtemp(templ.data()) != nullptr) path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string &relative, const std::string &content) const {
  const std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string ScratchDir::Read(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
