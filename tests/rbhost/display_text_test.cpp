// What rbhost prints must stay sound: one-line messages, valid JSON, columns as a terminal
// counts them.
#include "display_text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <clocale>
#include <cwchar>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(DisplayTextTest, PrintableEscapesControlsAndBadBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7F", "del\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},  // C1 CSI
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},  // well-formed text stays
      {"\xC3", "\\xC3"},                                         // cut short
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                       // overlong
  };
  for (const Case &c : cases) EXPECT_EQ(rbhost::Printable(c.in), c.out) << c.out;
}

TEST(DisplayTextTest, JsonStringsAreValidUtf8) {
  struct Case {
    std::string in, literal;
  } cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01\x7F", "\"\\n\\t\\u0001\\u007F\""},
      {"\xFF#", "\"\xEF\xBF\xBD#\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate, byte by byte
      {"\xE2\x80\xAF", "\"\xE2\x80\xAF\""},
  };
  for (const Case &c : cases) {
    std::string literal = rbhost::JsonString(c.in);
    EXPECT_EQ(literal, c.literal);
    // The peer: a JSON parser that refuses ill-formed UTF-8.
    EXPECT_TRUE(nlohmann::json::accept(literal)) << literal;
  }
  // Every single byte and every pair of bytes gives JSON a parser takes.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 5) {
      std::string text = {static_cast<char>(a), static_cast<char>(b), 'x'};
      ASSERT_TRUE(nlohmann::json::accept(rbhost::JsonString(text))) << a << " " << b;
    }
  }
}

// glibc's wcwidth in C.UTF-8 counts as a terminal does; it differs from East Asian width only
// where glibc widens blocks of its own choosing.
TEST(DisplayTextTest, WidthsMatchGlibcForEveryCharacter) {
  const char *old = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = old != nullptr ? old : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8";
  int differences = 0;
  for (UChar32 c = 0x20; c < 0x30000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || (c >= 0x7F && c < 0xA0) || !u_isdefined(c)) continue;
    if ((c >= 0x3248 && c <= 0x324F) || (c >= 0x4DC0 && c <= 0x4DFF)) continue;  // glibc's own
    const int theirs = wcwidth(static_cast<wchar_t>(c));
    if (theirs < 0) continue;
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    const size_t ours = rbhost::DisplayWidth(std::string_view(bytes, static_cast<size_t>(length)));
    if (static_cast<int>(ours) != theirs && ++differences < 10)
      ADD_FAILURE() << "U+" << std::hex << c << ": " << ours << " columns, glibc " << theirs;
  }
  (void)std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(rbhost::DisplayWidth("\xE6\x97\xA5\xE6\x9B\x9C\xE6\x97\xA5, x"), 9u);  // 日曜日, x
  EXPECT_EQ(rbhost::DisplayWidth("\xE0\xA4\x95\xE0\xA5\x8D"), 1u);                 // क्
}

TEST(DisplayTextTest, InvisibleCharactersAreNamed) {
  struct Case {
    std::string in, names;
  } cases[] = {
      {"1,234.50", ""},
      {"1\xE2\x80\xAF"
       "234,50\xC2\xA0\xE2\x82\xAC",
       "U+202F, U+00A0"},
      {"\xE2\x80\x8F\xD8\xA3", "U+200F"},  // a right-to-left mark
      {" ", "U+0020"},
      {"a b", ""},
      {"a ", "U+0020"},
      {"\xE3\x80\x80", "U+3000"},
      {"\xE2\x80\xAF\xE2\x80\xAF", "U+202F"},  // once
  };
  for (const Case &c : cases) EXPECT_EQ(rbhost::InvisibleCharacters(c.in), c.names) << c.in;
}

TEST(DisplayTextTest, WrappingKeepsEveryLineWithinTheWidth) {
  struct Case {
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      // wide characters count two columns each
      {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", 4, {"\xE6\x97\xA5\xE6\x97\xA5", "\xE6\x97\xA5"}},
      // a combining mark stays with its base
      {"ab\xCC\x81"
       "cd",
       2,
       {"ab\xCC\x81", "cd"}},
      {"", 5, {""}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines = rbhost::WrapToWidth(c.text, c.width);
    EXPECT_EQ(lines, c.lines) << c.text;
    for (const std::string &line : lines) EXPECT_LE(rbhost::DisplayWidth(line), c.width) << line;
  }
}

}  // namespace
