/*
 * Walks UTF-8 text one code point at a time to escape, measure, inspect and wrap it. The loops all
 * step with Next and advance by the length it gives, so ill-formed bytes take the same path as
 * characters, marked by a negative code point. Column counts come from the Unicode properties of
 * single code points; wrapping adds them up over the pieces between ICU's line-break positions and
 * cuts inside a piece only when it is wider than a whole line. The one state kept between calls is
 * the line breaker, one per thread.
 */
#include "display_text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace rbhost {

namespace {

// One step through UTF-8: the code point, or a negative value for an ill-formed sequence,
// and how many bytes it took (ICU takes the maximal ill-formed subpart, as Unicode advises).
struct Step {
  UChar32 c;
  size_t length;
};
// `at` must be below text.size(), since U8_NEXT reads that byte without a check. It then moves
// past at least one byte, which is what ends every loop that adds `length`. Its index is an
// int32_t, so the size of the text must fit in one.
Step Next(std::string_view text, size_t at) {
  int32_t i = static_cast<int32_t>(at);
  const auto *s = reinterpret_cast<const uint8_t *>(text.data());
  UChar32 c = 0;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  return {c, static_cast<size_t>(i) - at};
}

// True for a negative code point too, so a caller that treats ill-formed bytes in their own way
// must test for c < 0 first.
bool IsControl(UChar32 c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void AppendHex(std::string *out, const char *prefix, unsigned value, int digits) {
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
  *out += buf;
}

size_t CodePointWidth(UChar32 c) {
  if (c < 0) return 1;  // shown as one replacement character
  // A soft hyphen and the marks that stand before a number (U+0600) take a column in terminals.
  if (c == 0x00AD || u_hasBinaryProperty(c, UCHAR_PREPENDED_CONCATENATION_MARK)) return 1;
  // The soft hyphen and the number marks are format characters, which count 0 here, so they had to
  // be answered above.
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  // A syllable spelt in jamo takes the width of its leading consonant alone: U+1100 U+1161 U+11A8
  // gives 2 + 0 + 0 = 2, as the single character U+AC01 does.
  const int32_t hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
  const int32_t eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

bool IsInvisible(UChar32 c) {
  // A plain space matters only at an end of the text, which InvisibleCharacters knows and this
  // function does not.
  if (c == 0x20) return false;
  switch (u_charType(c)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return true;
    // Some characters that show nothing have another category: the variation selector U+FE0F is a
    // non-spacing mark, found only by the default-ignorable property.
    default:
      return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(c);
  }
}

std::string_view TrimEndSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A run wider than a line, cut before a character that takes a column, so that combining
// marks stay with their base.
void HardBreak(std::string_view run, size_t width, std::vector<std::string> *lines, std::string *line,
               size_t *used) {
  for (size_t at = 0; at < run.size();) {
    Step step = Next(run, at);
    size_t w = CodePointWidth(step.c);
    // The test for an empty line lets a character wider than the whole width stand on its own
    // line: at width 1 a two-column character is kept, with no empty line before it. At width 4,
    // "abcdefghij" pushes "abcd" and "efgh" and leaves "ij" with *used at 2, for the next piece to
    // continue.
    if (w > 0 && *used + w > width && !line->empty()) {
      lines->push_back(std::move(*line));
      // A moved-from string has an unspecified value, so it is emptied before it is used again.
      line->clear();
      *used = 0;
    }
    line->append(run.substr(at, step.length));
    *used += w;
    at += step.length;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Step step = Next(text, at);
    if (step.c < 0 || IsControl(step.c)) {
      // Escapes go byte by byte, not by code point: U+0085 is stored as C2 85 and comes out as
      // \xC2\x85.
      for (size_t i = 0; i < step.length; ++i)
        AppendHex(&out, "\\x", static_cast<unsigned char>(text[at + i]), 2);
    } else {
      out.append(text.substr(at, step.length));
    }
    at += step.length;
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t at = 0; at < text.size();) {
    Step step = Next(text, at);
    switch (step.c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (step.c < 0) {
          out += "\xEF\xBF\xBD";
        } else if (IsControl(step.c)) {
          AppendHex(&out, "\\u", static_cast<unsigned>(step.c), 4);
        } else {
          out.append(text.substr(at, step.length));
        }
    }
    at += step.length;
  }
  return out + "\"";
}

size_t DisplayWidth(std::string_view utf8) {
  size_t columns = 0;
  for (size_t at = 0; at < utf8.size();) {
    Step step = Next(utf8, at);
    columns += CodePointWidth(step.c);
    at += step.length;
  }
  return columns;
}

std::string InvisibleCharacters(std::string_view utf8) {
  std::vector<UChar32> seen;
  for (size_t at = 0; at < utf8.size();) {
    Step step = Next(utf8, at);
    bool atAnEnd = at == 0 || at + step.length == utf8.size();
    // For "1", U+202F, "234" and a final space the result is "U+202F, U+0020"; a space between two
    // words is not listed. Ill-formed steps are passed over.
    if (step.c >= 0 && (IsInvisible(step.c) || (step.c == 0x20 && atAnEnd)) &&
        std::find(seen.begin(), seen.end(), step.c) == seen.end())
      seen.push_back(step.c);
    at += step.length;
  }
  std::string out;
  for (UChar32 c : seen) AppendHex(&out, out.empty() ? "U+" : ", U+", static_cast<unsigned>(c), 4);
  return out;
}

std::vector<std::string> WrapToWidth(std::string_view utf8, size_t width) {
  width = std::max<size_t>(width, 1);
  std::vector<size_t> breaks;
  UErrorCode status = U_ZERO_ERROR;
  // Made once: building the rules costs fifty times the wrapping of a report's value.
  static thread_local std::unique_ptr<icu::BreakIterator> lineBreaks(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  // If the breaker could not be made, the pointer stays null on this thread. Setting the status on
  // each call keeps lineBreaks from being dereferenced below.
  if (!lineBreaks) status = U_MEMORY_ALLOCATION_ERROR;
  // Over a UTF-8 UText the breaker reports byte offsets, which substr can use directly; a UTF-16
  // copy would need them mapped back.
  UText *ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  if (U_SUCCESS(status)) {
    lineBreaks->setText(ut, status);
    for (int32_t b = lineBreaks->first(); b != icu::BreakIterator::DONE; b = lineBreaks->next())
      if (b > 0) breaks.push_back(static_cast<size_t>(b));
  }
  utext_close(ut);
  // The last break must be the end of the text or its tail would be lost. When ICU failed, this
  // makes the whole text one piece, which HardBreak can still cut.
  if (breaks.empty() || breaks.back() != utf8.size()) breaks.push_back(utf8.size());

  std::vector<std::string> lines;
  std::string line;
  size_t used = 0;
  size_t from = 0;
  for (size_t to : breaks) {
    std::string_view piece = utf8.substr(from, to - from);
    from = to;
    // A piece carries the spaces after its word, but they do not count towards the fit. At width
    // 5, "hello world" splits into "hello " and "world": the first fits with 5 columns and sets
    // `used` to 6, so the second starts a new line and the first is stored as "hello".
    size_t fit = DisplayWidth(TrimEndSpaces(piece));
    if (used + fit > width && !line.empty()) {
      lines.emplace_back(TrimEndSpaces(line));
      line.clear();
      used = 0;
    }
    // The line is empty here, because a piece wider than `width` has just forced the flush above;
    // HardBreak thus starts at column 0.
    if (fit > width) {
      HardBreak(piece, width, &lines, &line, &used);
    } else {
      line.append(piece);
      used += DisplayWidth(piece);
    }
  }
  // Empty text still gives one empty line, so the result has at least one element.
  if (!line.empty() || lines.empty()) lines.emplace_back(TrimEndSpaces(line));
  return lines;
}

}  // namespace rbhost
