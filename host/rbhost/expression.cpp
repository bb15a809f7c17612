#include "expression.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace rbhost {

namespace {

struct Parser {
  std::string_view text;
  size_t at = 0;
  std::string error;

  bool fail(const std::string &why) {
    if (error.empty()) error = why + " at column " + std::to_string(at + 1);
    return false;
  }
  void blanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  bool peek(char c) {
    blanks();
    return at < text.size() && text[at] == c;
  }
  bool identifier(std::string *out) {
    blanks();
    size_t start = at;
    if (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
      ++at;
      while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
        ++at;
    }
    if (at == start) return fail("a name is expected");
    *out = std::string(text.substr(start, at - start));
    return true;
  }
  bool number(bool negative, Argument *out) {
    size_t start = at;
    if (text.substr(at, 2) == "&h" || text.substr(at, 2) == "&H") {
      at += 2;
      size_t digits = at;
      while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == digits || at - digits > 8) return fail("a hex integer of 1 to 8 digits is expected");
      uint32_t value = 0;
      std::from_chars(text.data() + digits, text.data() + at, value, 16);
      out->kind = Argument::Integer;
      out->integer = static_cast<int32_t>(negative ? 0u - value : value);
      return true;
    }
    bool real = false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && text[at] == '.') {
      real = true;
      ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      real = true;
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      size_t digits = at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == digits) return fail("an exponent is expected");
    }
    std::string_view body = text.substr(start, at - start);
    if (body.empty() || body == ".") return fail("an argument is expected");
    if (!real) {
      int64_t value = 0;
      auto r = std::from_chars(body.data(), body.data() + body.size(), value);
      if (r.ec != std::errc() || value > int64_t{INT32_MAX} + (negative ? 1 : 0)) {
        at = start;
        return fail("integer out of the 32-bit range");
      }
      out->kind = Argument::Integer;
      out->integer = static_cast<int32_t>(negative ? -value : value);
      return true;
    }
    double value = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    if (r.ec != std::errc() || std::isinf(value)) {
      at = start;
      return fail("number out of range");
    }
    out->kind = Argument::Double;
    out->real = negative ? -value : value;
    return true;
  }
  bool argument(Argument *out) {
    blanks();
    if (at >= text.size()) return fail("an argument is expected");
    if (text[at] == '"') {
      ++at;
      out->kind = Argument::String;
      for (;;) {
        if (at >= text.size()) return fail("the string is not closed");
        char c = text[at++];
        if (c == '"') {
          if (at < text.size() && text[at] == '"') {
            out->text += '"';
            ++at;
            continue;
          }
          return true;
        }
        out->text += c;
      }
    }
    bool negative = false;
    if (text[at] == '-') {
      negative = true;
      ++at;
    }
    if (at < text.size() &&
        (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.' || text[at] == '&'))
      return number(negative, out);
    if (negative) return fail("a number is expected after \"-\"");
    std::string word;
    if (!identifier(&word)) return fail("an argument is expected");
    if (strcasecmp(word.c_str(), "True") == 0 || strcasecmp(word.c_str(), "False") == 0) {
      out->kind = Argument::Boolean;
      out->boolean = strcasecmp(word.c_str(), "True") == 0;
      return true;
    }
    at -= word.size();
    return fail("unknown argument \"" + word + "\"");
  }
};

// The expression as it may stand inside a one-line message: control bytes as \xHH.
std::string Printable(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool ParseExpression(std::string_view text, Expression *out, std::string *error) {
  Parser p;
  p.text = text;
  Expression e;
  auto failed = [&] {
    if (error) *error = "malformed expression \"" + Printable(text) + "\": " + p.error;
    return false;
  };
  std::string first;
  if (!p.identifier(&first)) return failed();
  if (p.peek('.')) {
    ++p.at;
    e.className = first;
    if (!p.identifier(&e.method)) return failed();
  } else {
    e.method = first;
  }
  if (p.peek('(')) {
    ++p.at;
    if (!p.peek(')')) {
      for (;;) {
        Argument a;
        if (!p.argument(&a)) return failed();
        e.arguments.push_back(std::move(a));
        if (p.peek(',')) {
          ++p.at;
          continue;
        }
        break;
      }
    }
    if (!p.peek(')')) {
      p.fail("\")\" is expected");
      return failed();
    }
    ++p.at;
  }
  p.blanks();
  if (p.at != text.size()) {
    p.fail("unexpected text");
    return failed();
  }
  *out = std::move(e);
  return true;
}

}  // namespace rbhost
