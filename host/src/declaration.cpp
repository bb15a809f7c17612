// Declarations in the host language's syntax: "Name(a as Integer, b as String) as Boolean".
#include <cctype>

#include "host/plugin.h"

namespace host {

static bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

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
    if (SameWord(name, t.name)) return t.type;
  return std::nullopt;
}

const char *TypeName(ValueType t) {
  for (const auto &entry : kTypes)
    if (entry.type == t) return entry.name;
  return "Nothing";
}

namespace {

struct Scanner {
  std::string_view text;
  size_t at = 0;
  void Blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool Take(char c) {
    Blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  std::string_view Word() {
    Blanks();
    size_t start = at;
    if (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
      ++at;
      while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
        ++at;
    }
    return text.substr(start, at - start);
  }
  bool Done() {
    Blanks();
    return at == text.size();
  }
};

}  // namespace

bool ParseDeclaration(std::string_view text, Declaration *out, std::string *error) {
  Declaration d;
  d.text = std::string(text);
  Scanner s{text};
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
    if (!s.Take(')')) {
      do {
        std::string_view name = s.Word();
        if (SameWord(name, "ByVal") || SameWord(name, "ByRef")) name = s.Word();
        if (name.empty()) return fail("a parameter name is missing");
        if (!SameWord(s.Word(), "as")) return fail("\"as\" is missing after " + std::string(name));
        ValueType t;
        if (!type(&t)) return false;
        d.parameterNames.emplace_back(name);
        d.parameters.push_back(t);
      } while (s.Take(','));
      if (!s.Take(')')) return fail("\")\" is missing");
    }
  }
  if (!s.Done()) {
    if (!SameWord(s.Word(), "as")) return fail("unexpected text after the parameters");
    if (!type(&d.result)) return false;
    if (!s.Done()) return fail("unexpected text after the result type");
  }
  *out = std::move(d);
  return true;
}

}  // namespace host
