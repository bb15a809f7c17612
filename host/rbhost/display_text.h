// Text as rbhost shows it: messages that stay on one line, JSON strings that are valid UTF-8,
// and widths in terminal columns.
#ifndef RBHOST_DISPLAY_TEXT_H
#define RBHOST_DISPLAY_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace rbhost {

// Control bytes (C0, DEL, C1) and bytes that are not UTF-8 as \xHH; the rest as given.
std::string Printable(std::string_view text);

// A JSON string literal: quotes, backslashes and controls escaped, and every byte that is not
// part of well-formed UTF-8 given as U+FFFD.
std::string JsonString(std::string_view text);

// Terminal columns of UTF-8 text: two for East Asian wide and fullwidth characters, none for
// combining marks, format characters and Hangul medial and final jamo, one for the rest.
size_t DisplayWidth(std::string_view utf8);

// Characters that show as blank or as nothing, as "U+202F, U+00A0" in order of first
// appearance: every space other than U+0020, format and default-ignorable characters, and
// U+0020 at either end of the text. Empty when there are none.
std::string InvisibleCharacters(std::string_view utf8);

// Lines of at most `width` columns, broken where the Unicode line-breaking rules allow and,
// for a run wider than a line, before any character that takes a column.
std::vector<std::string> WrapToWidth(std::string_view utf8, size_t width);

}  // namespace rbhost

#endif
