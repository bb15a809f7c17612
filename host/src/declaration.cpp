// Declarations in the host language's syntax: "Name(a as Integer, b as String) as Boolean".
#include <host/ascii.h>
#include <host/plugin.h>

namespace host {

// Letters, digits and "_" as ASCII has them, whatever locale the process runs in.
static bool IsWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
static bool IsWordPart(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9');
}

// Serves both directions. Nothing has no row, so TypeName falls through to "Nothing" for it, while
// ParseTypeName does not accept that word as a type.
static const struct {
  const char *name;
  ValueType type;
} kTypes[] = {{"String", ValueType::kString},
              {"Integer", ValueType::kInteger},
              {"Double", ValueType::kDouble},
              {"Boolean", ValueType::kBoolean},
              {"Color", ValueType::kColor}};

std::optional<ValueType> ParseTypeName(std::string_view name) {
  for (const auto &t : kTypes)
    if (EqualIgnoringAsciiCase(name, t.name)) return t.type;
  return std::nullopt;
}

const char *TypeName(ValueType t) {
  for (const auto &entry : kTypes)
    if (entry.type == t) return entry.name;
  return "Nothing";
}

namespace {

// Reads from left to right without copying: the words it returns are views into the text, which
// must outlive them. Each step skips blanks first, so spacing between the parts does not matter.
struct Scanner {
  std::string_view text;
  size_t at = 0;
  void Blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  // When the character differs only blanks are consumed, so the caller can go on to try something
  // else.
  bool Take(char c) {
    Blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Empty when the next character cannot start a word; the position then stays on that character.
  std::string_view Word() {
    Blanks();
    size_t start = at;
    if (at < text.size() && IsWordStart(text[at])) {
      ++at;
      while (at < text.size() && IsWordPart(text[at])) ++at;
    }
    return text.substr(start, at - start);
  }
  bool Done() {
    Blanks();
    return at == text.size();
  }
};

}  // namespace

// "Format(value as Double) as String" gives the name Format, one Double parameter called value and
// the result String. The output is written only on success, and error may be null.
bool ParseDeclaration(std::string_view text, Declaration *out, std::string *error) {
  Declaration d;
  // The caller's spelling is kept for messages, such as those of a failed binding.
  d.text = std::string(text);
  Scanner s{text};
  // Always returns false, so that a caller can report and leave in one statement.
  auto fail = [&](const std::string &why) {
    if (error) *error = "bad declaration \"" + std::string(text) + "\": " + why;
    return false;
  };
  auto type = [&](ValueType *t) {
    std::string_view name = s.Word();
    std::optional<ValueType> parsed = ParseTypeName(name);
    if (!parsed) return fail(name.empty() ? "a type is missing" : "unknown type " + std::string(name));
    *t = *parsed;
    return true;
  };
  d.name = std::string(s.Word());
  if (d.name.empty()) return fail("no method name");
  if (s.Take('(')) {
    // "()" means no parameters. Once past this test at least one is required, and one after each
    // comma: "(a as Integer,)" fails because a parameter name is missing.
    if (!s.Take(')')) {
      do {
        std::string_view name = s.Word();
        // Both words are skipped and not recorded, so "ByRef a as Integer" and "a as Integer" give
        // equal declarations.
        if (EqualIgnoringAsciiCase(name, "ByVal") || EqualIgnoringAsciiCase(name, "ByRef")) name = s.Word();
        if (name.empty()) return fail("a parameter name is missing");
        if (!EqualIgnoringAsciiCase(s.Word(), "as"))
          return fail("\"as\" is missing after " + std::string(name));
        ValueType t;
        if (!type(&t)) return false;
        d.parameterNames.emplace_back(name);
        d.parameters.push_back(t);
      } while (s.Take(','));
      if (!s.Take(')')) return fail("\")\" is missing");
    }
  }
  // Whatever is left must be a result type and nothing more; without one, the result keeps the
  // value a new Declaration has.
  if (!s.Done()) {
    if (!EqualIgnoringAsciiCase(s.Word(), "as")) return fail("unexpected text after the parameters");
    if (!type(&d.result)) return false;
    if (!s.Done()) return fail("unexpected text after the result type");
  }
  *out = std::move(d);
  return true;
}

}  // namespace host
