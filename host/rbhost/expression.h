// rbhost expressions: Name(args), Class.Name(args), or either without parentheses.
#ifndef RBHOST_EXPRESSION_H
#define RBHOST_EXPRESSION_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rbhost {

struct Argument {
  enum Kind { kInteger, kDouble, kString, kBoolean } kind = kInteger;
  int32_t integer = 0;
  double real = 0;
  std::string text;  // String: UTF-8
  bool boolean = false;
  // A decimal integer outside the 32-bit range is a Double (in `real`), good only where a
  // Double is declared; where it starts in the text (from 1), for the refusal elsewhere.
  size_t wideIntegerColumn = 0;
};

struct Expression {
  std::string className;  // empty for a global method
  std::string method;
  std::vector<Argument> arguments;
};

// Arguments: integers (decimal or &h hex, 32-bit; a wider decimal one is a Double), doubles (1234.5, -0.0,
// 1e15, NaN, INF), "strings" with
// "" for a quote, True, False. On failure: false and a one-line reason.
bool ParseExpression(std::string_view text, Expression *out, std::string *error);
// The refusal of an expression, its text made printable; also for what only the called
// method's declaration can refuse.
std::string MalformedExpression(std::string_view text, const std::string &why);

}  // namespace rbhost

#endif
