/*
 * Parses one method call with a cursor that moves from left to right through the text.
 * ParseExpression sets the order: a name, perhaps a dot and a second name, perhaps arguments in
 * parentheses, then nothing but blanks. Each reading method leaves `at` just past what it took; on
 * failure the reason carries the column where `at` stands, so some paths move it back to the start
 * of a word or number first. The caller's Expression is written only once the whole text has been
 * accepted.
 */
#include "expression.h"

#include <host/ascii.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "display_text.h"

namespace rbhost {

namespace {

// `text` is a view, so the characters must outlive the parser.
struct Parser {
  std::string_view text;
  size_t at = 0;
  std::string error;

  bool Fail(const std::string &why) {
    // The first reason is kept and later calls only return false. The column counts bytes from 1.
    if (error.empty()) error = why + " at column " + std::to_string(at + 1);
    return false;
  }
  // The cast matters: isspace and its relatives are undefined for a negative char, which a byte of
  // a non-ASCII character can be.
  void Blanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  // Skips blanks but does not take the character; the caller steps over it with ++at.
  bool Peek(char c) {
    Blanks();
    return at < text.size() && text[at] == c;
  }
  bool Identifier(std::string *out) {
    Blanks();
    size_t start = at;
    if (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
      ++at;
      while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
        ++at;
    }
    if (at == start) return Fail("a name is expected");
    *out = std::string(text.substr(start, at - start));
    return true;
  }
  // Starts at a digit, "." or "&"; NextArgument has already taken the minus sign and passes it as
  // `negative`.
  bool Number(bool negative, Argument *out) {
    size_t start = at;
    if (text.substr(at, 2) == "&h" || text.substr(at, 2) == "&H") {
      at += 2;
      size_t digits = at;
      while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) ++at;
      // Eight digits fill 32 bits exactly, so the conversion below cannot overflow.
      if (at == digits || at - digits > 8) return Fail("a hex integer of 1 to 8 digits is expected");
      uint32_t value = 0;
      std::from_chars(text.data() + digits, text.data() + at, value, 16);
      out->kind = Argument::kInteger;
      // The bits are taken as they are: &hFFFFFFFF is -1. Negating while unsigned wraps instead of
      // overflowing, so -&h80000000 stays the lowest integer.
      out->integer = static_cast<int32_t>(negative ? 0u - value : value);
      return true;
    }
    std::string_view whole = Digits();
    std::string_view fraction;
    std::string_view exponent;
    bool real = false;
    if (at < text.size() && text[at] == '.') {
      real = true;
      ++at;
      fraction = Digits();
    }
    // Digits on one side of the point are enough, so "5." and ".5" pass while "." and ".e5" do
    // not.
    if (whole.empty() && fraction.empty()) {
      bool beforeExponent = at < text.size() && (text[at] == 'e' || text[at] == 'E');
      return Fail(beforeExponent ? "a digit is expected before the exponent" : "a digit is expected");
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      real = true;
      ++at;
      size_t sign = at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (Digits().empty()) return Fail("the exponent has no digits");
      exponent = text.substr(sign, at - sign);
    }
    std::string_view body = text.substr(start, at - start);
    if (!real) {
      int64_t value = 0;
      auto r = std::from_chars(body.data(), body.data() + body.size(), value);
      // The minus sign is not part of `body`, so the limit is one higher when negative:
      // -2147483648 is an integer, while 2147483648 goes on to be read as a Double. So does a
      // number too long for 64 bits, through r.ec.
      if (r.ec == std::errc() && value <= int64_t{INT32_MAX} + (negative ? 1 : 0)) {
        out->kind = Argument::kInteger;
        out->integer = static_cast<int32_t>(negative ? -value : value);
        return true;
      }
      out->wideIntegerColumn = start + 1;
    }
    double value = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars reports both directions as out of range, so TooLarge has to tell them apart.
    // Moving `at` back makes the column point at the number's first digit.
    if (r.ec != std::errc()) {
      at = start;
      return Fail(TooLarge(whole, fraction, exponent) ? "the number is too large for a Double"
                                                      : "the number is too close to zero for a Double");
    }
    out->kind = Argument::kDouble;
    // Negating the double keeps the sign of -0.0; a plain -0 has already been returned as the
    // integer 0.
    out->real = negative ? -value : value;
    return true;
  }
  std::string_view Digits() {
    size_t from = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(from, at - from);
  }
  // Out of a Double's range one way or the other: the decimal exponent of the first
  // significant digit says which. The exponent is held to within 2^60, far past any text's
  // count of digits, so that the sums cannot overflow and its sign alone decides there.
  static bool TooLarge(std::string_view whole, std::string_view fraction, std::string_view exponent) {
    constexpr int64_t kBound = int64_t{1} << 60;
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    int64_t e = 0;
    for (char digit : exponent) e = e > kBound / 10 ? kBound : std::min(kBound, e * 10 + (digit - '0'));
    if (negative) e = -e;
    // Leading zeros do not count as size. For 1e400 the sum is 400 + 1, above 0, so too large; for
    // 0.001e-400 the whole part has only zeros, and -400 - 2 means too close to zero.
    size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) return e + static_cast<int64_t>(whole.size() - lead) > 0;
    size_t zeros = fraction.find_first_not_of('0');
    if (zeros == std::string_view::npos) return false;  // zero is never out of range
    return e - static_cast<int64_t>(zeros) > 0;
  }
  bool NextArgument(Argument *out) {
    Blanks();
    if (at >= text.size()) return Fail("an argument is expected");
    if (text[at] == '"') {
      ++at;
      out->kind = Argument::kString;
      for (;;) {
        if (at >= text.size()) return Fail("the string is not closed");
        char c = text[at++];
        if (c == '"') {
          // A doubled quote is one quote and the string goes on: "a""b" gives a"b. A quote
          // followed by anything else ends it.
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
    if (at < text.size() && text[at] == '+') return Fail("a number takes no \"+\" sign");
    if (at < text.size() &&
        (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.' || text[at] == '&'))
      return Number(negative, out);
    // Remembered so that the refusal of a word such as -True points at the word.
    const size_t wordAt = at;
    if (negative && (at >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at]))))
      return Fail("a number is expected after \"-\"");
    std::string word;
    if (!Identifier(&word)) return Fail("an argument is expected");
    // The words the output writes for a Double that is not finite read back as that Double.
    if (host::EqualIgnoringAsciiCase(word, "NaN") || host::EqualIgnoringAsciiCase(word, "INF")) {
      const double value = host::EqualIgnoringAsciiCase(word, "NaN")
                               ? std::numeric_limits<double>::quiet_NaN()
                               : std::numeric_limits<double>::infinity();
      out->kind = Argument::kDouble;
      out->real = negative ? -value : value;
      return true;
    }
    if (negative) {
      at = wordAt;
      return Fail("a number is expected after \"-\"");
    }
    if (host::EqualIgnoringAsciiCase(word, "True") || host::EqualIgnoringAsciiCase(word, "False")) {
      out->kind = Argument::kBoolean;
      out->boolean = host::EqualIgnoringAsciiCase(word, "True");
      return true;
    }
    // Identifier stopped right after the word, so this returns to its first letter for the column.
    at -= word.size();
    return Fail("unknown argument \"" + word + "\"");
  }
};

}  // namespace

// A column in `why` counts bytes of the text as given, which can differ from the position in the
// quoted form once Printable has escaped something.
std::string MalformedExpression(std::string_view text, const std::string &why) {
  return "malformed expression \"" + Printable(text) + "\": " + why;
}

bool ParseExpression(std::string_view text, Expression *out, std::string *error) {
  Parser p;
  p.text = text;
  Expression e;
  // Takes its reason from p.error, so a parser method must have failed, or p.Fail been called,
  // beforehand. `error` may be null.
  auto failed = [&] {
    if (error) *error = MalformedExpression(text, p.error);
    return false;
  };
  std::string first;
  if (!p.Identifier(&first)) return failed();
  if (p.Peek('.')) {
    ++p.at;
    e.className = first;
    if (!p.Identifier(&e.method)) return failed();
  } else {
    e.method = first;
  }
  if (p.Peek('(')) {
    ++p.at;
    if (!p.Peek(')')) {
      for (;;) {
        // A fresh Argument each time, because NextArgument appends to `text` and sets only the
        // fields of the kind it found.
        Argument a;
        if (!p.NextArgument(&a)) return failed();
        e.arguments.push_back(std::move(a));
        if (p.Peek(',')) {
          // After a comma another argument must follow, so "f(1,)" is refused.
          ++p.at;
          continue;
        }
        break;
      }
    }
    if (!p.Peek(')')) {
      p.Fail("\")\" is expected");
      return failed();
    }
    ++p.at;
  }
  p.Blanks();
  // Catches what follows a complete call, such as the second dot in "a.b.c", reported at column 4.
  if (p.at != text.size()) {
    p.Fail("unexpected text");
    return failed();
  }
  *out = std::move(e);
  return true;
}

}  // namespace rbhost
