// The check a module file passes before dlopen. Input: the whole file. It never reads outside
// the input, answers in one line, and a file it accepts stays accepted with more bytes after
// it (every check is of something lying inside the file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/detail/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const unsigned char> file(data, size);
  std::optional<std::string> problem = host::detail::ModuleProblem(file);
  if (problem && (problem->empty() || problem->find('\n') != std::string::npos)) {
    (void)std::fprintf(stderr, "module_file_fuzz: reason not one line: %s\n", problem->c_str());
    std::abort();
  }
  if (!problem) {
    std::vector<unsigned char> longer(data, data + size);
    longer.resize(size + 64);
    if (host::detail::ModuleProblem(longer)) {
      (void)std::fprintf(stderr, "module_file_fuzz: accepted, then refused with more bytes after it\n");
      std::abort();
    }
  }
  return 0;
}
