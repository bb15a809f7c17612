// XML property lists, read with expat. Nothing external is ever loaded: no DTD, no entity
// of the document's own, bounded size and depth. A failure leaves no object behind.
#include <MacPlatform/PropertyList.h>
#include <expat.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mp/cf_types.h"

namespace mp {
namespace {

enum class Kind { plist, array, dict, key, string, integer, real, yes, no, data, date };

struct Frame {
  Kind kind;
  std::vector<const void *> values;  // owned until handed to the parent
  std::vector<const void *> keys;    // dict only, owned
  const void *pendingKey = nullptr;  // dict only, owned
  std::string text;                  // leaves
};

bool KindOf(const char *name, Kind &kind) {
  static const struct {
    const char *name;
    Kind kind;
  } kTable[] = {{"plist", Kind::plist}, {"array", Kind::array},   {"dict", Kind::dict},
                {"key", Kind::key},     {"string", Kind::string}, {"integer", Kind::integer},
                {"real", Kind::real},   {"true", Kind::yes},      {"false", Kind::no},
                {"data", Kind::data},   {"date", Kind::date}};
  for (const auto &e : kTable)
    if (std::strcmp(name, e.name) == 0) return kind = e.kind, true;
  return false;
}

bool IsLeaf(Kind k) {
  return k != Kind::plist && k != Kind::array && k != Kind::dict;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

void Drop(const void *ref) {
  if (Object *o = AsObject(ref)) Release(o);
}

const void *Ref(Object *o) {
  return o;
}

bool ParseInteger(std::string_view s, int64_t &out) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) negative = s[0] == '-', s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
  if (s.empty()) return false;
  uint64_t magnitude;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (negative) {
    if (magnitude > 9223372036854775808ull) return false;
    out = magnitude == 9223372036854775808ull ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool ParseReal(std::string_view s, double &out) {
  s = Trim(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// "YYYY-MM-DDTHH:MM:SSZ", as seconds since 2001-01-01 00:00:00 GMT.
bool ParseDate(std::string_view s, double &out) {
  s = Trim(s);
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != 'Z')
    return false;
  auto num = [&](size_t at, size_t n, int &v) {
    auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + n, v);
    return ec == std::errc() && end == s.data() + at + n;
  };
  int y, mo, d, h, mi, se;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, se))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
  // Days from the civil date (proleptic Gregorian).
  const int yy = y - (mo <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(yy - era * 400);
  const unsigned doy =
      (153 * static_cast<unsigned>(mo + (mo > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  out = static_cast<double>(days * 86400 + h * 3600 + mi * 60 + se) - 978307200.0;
  return true;
}

bool DecodeBase64(std::string_view s, std::vector<uint8_t> &out) {
  uint32_t acc = 0;
  int bits = 0, padding = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else if (c == '=') {
      ++padding;
      continue;
    } else if (IsXmlSpace(c)) {
      continue;
    } else {
      return false;
    }
    if (padding) return false;  // data after the padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return padding <= 2;
}

struct Reader {
  XML_Parser parser;
  std::vector<Frame> stack;
  const void *result = nullptr;
  const char *error = nullptr;
  bool rootSeen = false;

  void Fail(const char *why) {
    if (!error) error = why;
    XML_StopParser(parser, XML_FALSE);
  }

  // Hands a finished value to the frame below; takes ownership of it either way.
  void Deliver(const void *value) {
    if (stack.empty()) {
      if (result) {
        Drop(value);
        return Fail("more than one root value");
      }
      result = value;
      return;
    }
    Frame &parent = stack.back();
    switch (parent.kind) {
      case Kind::plist:
        if (!parent.values.empty()) {
          Drop(value);
          return Fail("more than one value in plist");
        }
        parent.values.push_back(value);
        return;
      case Kind::array:
        parent.values.push_back(value);
        return;
      case Kind::dict:
        if (!parent.pendingKey) {
          Drop(value);
          return Fail("dict value without a key");
        }
        for (size_t i = 0; i < parent.keys.size(); ++i) {
          if (CFEqual(parent.keys[i], parent.pendingKey)) {  // a repeated key: the later value wins
            Drop(parent.values[i]);
            Drop(parent.pendingKey);
            parent.values[i] = value;
            parent.pendingKey = nullptr;
            return;
          }
        }
        parent.keys.push_back(parent.pendingKey);
        parent.values.push_back(value);
        parent.pendingKey = nullptr;
        return;
      default:
        Drop(value);
        return Fail("element inside a value");
    }
  }

  void Start(const char *name) {
    Kind kind;
    if (!KindOf(name, kind)) return Fail("unknown element");
    if (stack.size() >= MPPropertyListMaxDepth) return Fail("nested too deep");
    if (stack.empty() && rootSeen) return Fail("more than one root element");
    rootSeen = true;
    if (!stack.empty()) {
      const Frame &parent = stack.back();
      if (IsLeaf(parent.kind)) return Fail("element inside a value");
      if (kind == Kind::plist) return Fail("plist inside plist");
      if (kind == Kind::key && (parent.kind != Kind::dict || parent.pendingKey)) return Fail("misplaced key");
      if (kind != Kind::key && parent.kind == Kind::dict && !parent.pendingKey)
        return Fail("dict value without a key");
    } else if (kind == Kind::key) {
      return Fail("key at the root");
    }
    stack.push_back(Frame{kind, {}, {}, nullptr, {}});
  }

  void Text(const char *s, int length) {
    if (stack.empty()) return;
    Frame &f = stack.back();
    if (IsLeaf(f.kind)) {
      f.text.append(s, static_cast<size_t>(length));
      return;
    }
    for (int i = 0; i < length; ++i)
      if (!IsXmlSpace(s[i])) return Fail("text between elements");
  }

  void End() {
    Frame f = std::move(stack.back());
    stack.pop_back();
    const void *value = nullptr;
    switch (f.kind) {
      case Kind::plist:
        if (f.values.empty()) return Fail("empty plist");
        value = f.values[0];
        f.values.clear();
        break;
      case Kind::array: {
        auto *a = new Array();
        a->values = std::move(f.values);
        f.values.clear();
        value = Ref(a);
        break;
      }
      case Kind::dict: {
        if (f.pendingKey) {
          Release(AsObject(f.pendingKey));
          f.pendingKey = nullptr;
          ReleaseFrame(f);
          return Fail("key without a value");
        }
        auto *d = new Dictionary();
        d->keys = std::move(f.keys);
        d->values = std::move(f.values);
        f.keys.clear();
        f.values.clear();
        value = Ref(d);
        break;
      }
      case Kind::key: {
        String *s = NewString(f.text);
        Frame &parent = stack.back();
        parent.pendingKey = Ref(s);
        return;
      }
      case Kind::string: {
        std::u16string text;
        if (!Utf8ToUtf16(f.text.data(), f.text.size(), text)) return Fail("bad text");
        value = Ref(new String(std::move(text)));
        break;
      }
      case Kind::integer: {
        int64_t v;
        if (!ParseInteger(f.text, v)) return Fail("bad integer");
        auto *n = new Number();
        n->integer = v;
        value = Ref(n);
        break;
      }
      case Kind::real: {
        double v;
        if (!ParseReal(f.text, v)) return Fail("bad real");
        auto *n = new Number();
        n->isFloat = true;
        n->real = v;
        value = Ref(n);
        break;
      }
      case Kind::yes:
      case Kind::no:
        if (!Trim(f.text).empty()) return Fail("text in a boolean");
        value = f.kind == Kind::yes ? static_cast<const void *>(kCFBooleanTrue) : kCFBooleanFalse;
        break;
      case Kind::data: {
        std::vector<uint8_t> bytes;
        if (!DecodeBase64(f.text, bytes)) return Fail("bad base64");
        value = Ref(new Data(std::move(bytes)));
        break;
      }
      case Kind::date: {
        double at;
        if (!ParseDate(f.text, at)) return Fail("bad date");
        value = Ref(new Date(at));
        break;
      }
    }
    Deliver(value);
  }

  static void ReleaseFrame(Frame &f) {
    for (const void *v : f.values) Drop(v);
    for (const void *k : f.keys) Drop(k);
    if (f.pendingKey) Drop(f.pendingKey);
    f.values.clear();
    f.keys.clear();
    f.pendingKey = nullptr;
  }

  void ReleaseAll() {
    for (Frame &f : stack) ReleaseFrame(f);
    stack.clear();
    if (result) Drop(result);
    result = nullptr;
  }
};

Reader &Of(void *data) {
  return *static_cast<Reader *>(data);
}

// Expat may still deliver a callback or two after a stop; they are ignored.
void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char **) {
  if (!Of(data).error) Of(data).Start(name);
}
void XMLCALL OnEnd(void *data, const XML_Char *) {
  if (!Of(data).error) Of(data).End();
}
void XMLCALL OnText(void *data, const XML_Char *s, int length) {
  if (!Of(data).error) Of(data).Text(s, length);
}
void XMLCALL OnEntityDecl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                          const XML_Char *, const XML_Char *, const XML_Char *) {
  Of(data).Fail("entity declaration");
}
void XMLCALL OnSkippedEntity(void *data, const XML_Char *, int) {
  Of(data).Fail("entity reference");
}
int XMLCALL OnExternalEntity(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
  return XML_STATUS_ERROR;
}
void XMLCALL OnUnparsedEntity(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                              const XML_Char *, const XML_Char *) {
  Of(data).Fail("entity declaration");
}

}  // namespace
}  // namespace mp

using namespace mp;

extern "C" {

CFPropertyListRef MPParsePropertyList(const uint8_t *bytes, size_t length, const char **error) {
  const char *ignored;
  if (!error) error = &ignored;
  *error = nullptr;
  if (!bytes || length == 0) return *error = "no data", nullptr;
  if (length > MPPropertyListMaxBytes) return *error = "too large", nullptr;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) return *error = "out of memory", nullptr;
  Reader reader{parser, {}, nullptr, nullptr, false};
  XML_SetUserData(parser, &reader);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetEntityDeclHandler(parser, OnEntityDecl);
  XML_SetUnparsedEntityDeclHandler(parser, OnUnparsedEntity);
  XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
  XML_SetExternalEntityRefHandler(parser, OnExternalEntity);
  const bool parsed = XML_Parse(parser, reinterpret_cast<const char *>(bytes), static_cast<int>(length),
                                XML_TRUE) == XML_STATUS_OK;
  if (!parsed && !reader.error) reader.error = "malformed XML";
  XML_ParserFree(parser);
  if (reader.error || !reader.result) {
    reader.ReleaseAll();
    *error = reader.error ? reader.error : "no value";
    return nullptr;
  }
  return reader.result;
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef *errorString) {
  if (errorString) *errorString = nullptr;
  auto *d = As<Data>(xmlData, kTypeData);
  if (!d || !CreationAllowed()) return nullptr;
  const char *why = nullptr;
  CFPropertyListRef result = MPParsePropertyList(d->bytes.data(), d->bytes.size(), &why);
  if (!result && errorString) *errorString = CreateStringFromUtf8(why ? why : "malformed");
  return result;
}

}  // extern "C"
