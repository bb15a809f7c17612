// The rbhost expression parser: accepts with a method name, or refuses with one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "expression.h"

// Hands each input to the parser as raw bytes, NULs included, and aborts when the outcome breaks
// the parser's contract, so libFuzzer reports that input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  rbhost::Expression expression;
  std::string error;
  if (rbhost::ParseExpression(text, &expression, &error)) {
    if (expression.method.empty()) {
      (void)std::fprintf(stderr, "expression_fuzz: accepted without a method name\n");
      std::abort();
    }
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    (void)std::fprintf(stderr, "expression_fuzz: refusal is not one line\n");
    // Reached by an empty message and by one with a newline anywhere, even at its end.
    std::abort();
  }
  return 0;
}
