// XML property lists, read with expat. Nothing external is ever loaded: no DTD, no entity
// of the document's own, bounded size and depth. A failure leaves no object behind.
#include <MacPlatform/PropertyList.h>
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mp/cf_types.h"

namespace mp {
namespace {

enum class Kind { kPlist, kArray, kDict, kKey, kString, kInteger, kReal, kTrue, kFalse, kData, kDate };

// One open element. Children gather here until the end tag, when Finish turns the frame into an
// object and passes it to the frame below.
struct Frame {
  Kind kind;
  std::vector<const void *> values;  // owned until handed to the parent
  std::vector<const void *> keys;    // dict only, owned
  const void *pendingKey = nullptr;  // dict only, owned
  std::string text;                  // leaves
  // dict only: each key's text (held by the key object) to its place, so a repeated key is
  // found at once however many came before.
  std::unordered_map<std::u16string_view, size_t> places;
};

// Names match exactly and by case. An unlisted name gives nothing, which Start reports as an
// unknown element.
std::optional<Kind> KindOf(const char *name) {
  static const struct {
    const char *name;
    Kind kind;
  } kTable[] = {{"plist", Kind::kPlist}, {"array", Kind::kArray},   {"dict", Kind::kDict},
                {"key", Kind::kKey},     {"string", Kind::kString}, {"integer", Kind::kInteger},
                {"real", Kind::kReal},   {"true", Kind::kTrue},     {"false", Kind::kFalse},
                {"data", Kind::kData},   {"date", Kind::kDate}};
  for (const auto &e : kTable)
    if (std::strcmp(name, e.name) == 0) return e.kind;
  return std::nullopt;
}

// Leaves collect text and may hold no child elements. The three other kinds hold children and
// tolerate only white space between them.
bool IsLeaf(Kind k) {
  return k != Kind::kPlist && k != Kind::kArray && k != Kind::kDict;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Releases one owned reference. A null pointer passes through without effect.
void Drop(const void *ref) {
  if (Object *o = AsObject(ref)) Release(o);
}

// Converts through Object * so that the stored untyped pointer is the address of the Object base,
// the form AsObject reads back.
const void *Ref(Object *o) {
  return o;
}

// Accepts surrounding white space, one sign and a 0x prefix, so "-0x10" gives -16. Anything left
// over after the digits, or a value outside 64 signed bits, gives nothing.
std::optional<int64_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) negative = s[0] == '-', s.remove_prefix(1);
  int base = 10;
  // More than two characters are required, so a bare "0x" keeps base 10, stops at the x and is
  // refused.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
  if (s.empty()) return std::nullopt;
  // Parsed without a sign, because the lowest 64-bit value has a magnitude one larger than the
  // highest positive one.
  uint64_t magnitude;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMinMagnitude = 9223372036854775808ull;
  if (negative) {
    if (magnitude > kMinMagnitude) return std::nullopt;
    // The lowest value is returned directly, since its magnitude does not fit int64_t and could
    // not be negated after the cast.
    return magnitude == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

std::optional<double> ParseReal(std::string_view s) {
  s = Trim(s);
  // from_chars does not take a leading plus, so it is removed here. It also ignores the locale, so
  // the decimal mark is a point everywhere.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double out;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Both tests are needed: the first catches no number or one out of range, the second catches
  // trailing text such as "1.5x".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

// "YYYY-MM-DDTHH:MM:SSZ" on a real calendar day, as seconds since 2001-01-01 00:00:00 GMT.
std::optional<double> ParseDate(std::string_view s) {
  s = Trim(s);
  // The length is checked first, which makes the fixed positions below valid to read.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != 'Z')
    return std::nullopt;
  auto num = [&](size_t at, size_t n, int &v) {
    auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + n, v);
    // The field must be used up whole: "1 " in a two-digit field parses as 1 but stops a character
    // early and is refused.
    return ec == std::errc() && end == s.data() + at + n;
  };
  int y, mo, d, h, mi, se;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, se))
    return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() knows month lengths and leap years, so 2023-02-29 is refused. Second 60 is allowed for
  // leap seconds and simply counts on into the next minute.
  if (!date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60) return std::nullopt;
  constexpr sys_days kEpoch{year{2001} / January / 1};
  // Day difference plus time of day: "2001-01-02T00:00:01Z" is one day and one second, 86401.
  // Dates before 2001 come out negative.
  const auto at = (sys_days{date} - kEpoch) + hours{h} + minutes{mi} + seconds{se};
  return static_cast<double>(duration_cast<seconds>(at).count());
}

// Each character adds six bits and a byte leaves whenever eight have gathered. Four characters
// make 24 bits and three bytes; two make 12 bits, giving one byte with the last four bits dropped.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view s) {
  std::vector<uint8_t> out;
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
      // Padding adds no bits. It is only counted, so that a later data character or a third sign
      // can be refused.
      continue;
    } else if (IsXmlSpace(c)) {
      continue;
    } else {
      return std::nullopt;
    }
    if (padding) return std::nullopt;  // data after the padding
    // Old bits run off the top of the accumulator unharmed, as fewer than eight unread bits remain
    // between rounds and they sit at the bottom.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

// The state of one parse. Expat's callbacks drive Start, Text and End; finished values move down
// the stack through Deliver until the outermost becomes result. Values in frames and in result are
// owned, so a failed parse must end with ReleaseAll.
struct Reader {
  XML_Parser parser;
  std::vector<Frame> stack;
  const void *result = nullptr;
  const char *error = nullptr;
  unsigned long line = 0, column = 0;  // where the first fault was met
  bool rootSeen = false;

  void Fail(const char *why) {
    // Only the first reason and its position are kept, since stopping the parser can bring further
    // errors that would hide the cause.
    if (!error) {
      error = why;
      line = XML_GetCurrentLineNumber(parser);
      // Expat counts columns from zero, and one is added so that the first column reads as 1.
      column = XML_GetCurrentColumnNumber(parser) + 1;
    }
    XML_StopParser(parser, XML_FALSE);
  }

  // Hands a finished value to the frame below; takes ownership of it either way, also when an
  // allocation fails on the way.
  void Deliver(const void *value) {
    try {
      Place(value);
    } catch (...) {
      Drop(value);
      throw;
    }
  }

  // Deliver's work: nothing is taken until nothing more can fail.
  void Place(const void *value) {
    if (stack.empty()) {
      // No open element is left below, so this is the value of the whole document. A plist wrapper
      // is not required for it: a lone string element also arrives here.
      if (result) {
        Drop(value);
        return Fail("more than one root value");
      }
      result = value;
      return;
    }
    Frame &parent = stack.back();
    switch (parent.kind) {
      case Kind::kPlist:
        // Start does not look for a second child of plist, so it is caught here, once that child
        // is complete.
        if (!parent.values.empty()) {
          Drop(value);
          return Fail("more than one value in plist");
        }
        parent.values.push_back(value);
        return;
      case Kind::kArray:
        parent.values.push_back(value);
        return;
      case Kind::kDict:
        if (!parent.pendingKey) {
          Drop(value);
          return Fail("dict value without a key");
        }
        // The place offered is the index the key would get if new. For a repeated key, at->second
        // is the index of its first appearance, and nothing is added.
        if (auto [at, added] = parent.places.try_emplace(
                static_cast<const String *>(AsObject(parent.pendingKey))->text, parent.keys.size());
            !added) {  // a repeated key: the later value wins
          Drop(parent.values[at->second]);
          // Safe for the map: its view points at the text of the first key object, which stays in
          // keys, and not at this later one.
          Drop(parent.pendingKey);
          parent.values[at->second] = value;
          parent.pendingKey = nullptr;
          return;
        }
        // Room for the value is made before the key is stored. Were the value's push to fail after
        // the key's, the two vectors would differ in length and the key would be owned twice.
        if (parent.values.size() == parent.values.capacity())  // growing as push_back would
          parent.values.reserve(std::max<size_t>(8, parent.values.size() * 2));
        parent.keys.push_back(parent.pendingKey);
        parent.values.push_back(value);  // room made above: cannot fail
        parent.pendingKey = nullptr;
        return;
      // Start already refuses children inside a leaf, so this only keeps a value from leaking
      // should that rule change.
      default:
        Drop(value);
        return Fail("element inside a value");
    }
  }

  // Checks that the element may stand where it is before a frame is pushed, so Finish can rely on
  // the nesting. A failed start pushes nothing, and its end tag is ignored because error is set.
  void Start(const char *name) {
    const std::optional<Kind> known = KindOf(name);
    if (!known) return Fail("unknown element");
    const Kind kind = *known;
    // The plist element counts as a level too. The limit bounds the stack here and also the depth
    // of the finished objects, which are later released by recursion.
    if (stack.size() >= MPPropertyListMaxDepth) return Fail("nested too deep");
    if (stack.empty() && rootSeen) return Fail("more than one root element");
    rootSeen = true;
    if (!stack.empty()) {
      const Frame &parent = stack.back();
      if (IsLeaf(parent.kind)) return Fail("element inside a value");
      if (kind == Kind::kPlist) return Fail("plist inside plist");
      // A key is allowed only directly in a dict, and only when the previous key has received its
      // value.
      if (kind == Kind::kKey && (parent.kind != Kind::kDict || parent.pendingKey))
        return Fail("misplaced key");
      if (kind != Kind::kKey && parent.kind == Kind::kDict && !parent.pendingKey)
        return Fail("dict value without a key");
    } else if (kind == Kind::kKey) {
      return Fail("key at the root");
    }
    stack.push_back(Frame{kind, {}, {}, nullptr, {}, {}});
  }

  void Text(const char *s, int length) {
    if (stack.empty()) return;
    Frame &f = stack.back();
    if (IsLeaf(f.kind)) {
      // Appended, as expat may deliver one run of text in several pieces. Nothing can be parsed
      // before the end tag.
      f.text.append(s, static_cast<size_t>(length));
      return;
    }
    for (int i = 0; i < length; ++i)
      if (!IsXmlSpace(s[i])) return Fail("text between elements");
  }

  // The frame of an element that ends: made into its value and delivered. On a failed
  // allocation what the frame still holds is given up before the failure goes on.
  void End() {
    // The frame leaves the stack before it is finished, so Deliver finds the parent on top.
    // ReleaseAll can then no longer reach it, which is why a failure here must release it.
    Frame f = std::move(stack.back());
    stack.pop_back();
    try {
      Finish(f);
    } catch (...) {
      ReleaseFrame(f);
      throw;
    }
  }

  // Makes the object for one closed element. Whatever is moved into the object is cleared from the
  // frame, so that ReleaseFrame after a later failure does not release it twice.
  void Finish(Frame &f) {
    const void *value = nullptr;
    switch (f.kind) {
      case Kind::kPlist:
        if (f.values.empty()) return Fail("empty plist");
        // The plist element makes no object of its own: its single child passes through with its
        // reference.
        value = f.values[0];
        f.values.clear();
        break;
      case Kind::kArray: {
        // The array is allocated while the frame still owns the values. If the allocation fails,
        // they are released from there.
        auto *a = new Array();
        a->values = std::move(f.values);
        f.values.clear();
        value = Ref(a);
        break;
      }
      case Kind::kDict: {
        // The dict closed straight after a key. The frame is off the stack already, so its
        // contents are released here before the failure is reported.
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
      case Kind::kKey: {
        String *s = NewString(f.text);
        // Start let the key in only beneath a dict, so the stack cannot be empty. The key is
        // parked in the parent, not delivered, and waits for the value that follows.
        Frame &parent = stack.back();
        parent.pendingKey = Ref(s);
        return;
      }
      case Kind::kString: {
        // Converted here to the UTF-16 units that strings hold. Text that does not convert fails
        // the parse.
        std::optional<std::u16string> text = Utf8ToUtf16(f.text);
        if (!text) return Fail("bad text");
        value = Ref(new String(std::move(*text)));
        break;
      }
      case Kind::kInteger: {
        const std::optional<int64_t> v = ParseInteger(f.text);
        if (!v) return Fail("bad integer");
        auto *n = new Number();
        n->integer = *v;
        value = Ref(n);
        break;
      }
      case Kind::kReal: {
        const std::optional<double> v = ParseReal(f.text);
        if (!v) return Fail("bad real");
        auto *n = new Number();
        n->isFloat = true;
        n->real = *v;
        value = Ref(n);
        break;
      }
      case Kind::kTrue:
      case Kind::kFalse:
        // White space is tolerated, so a true element written with an open and a close tag on two
        // lines is accepted.
        if (!Trim(f.text).empty()) return Fail("text in a boolean");
        value = f.kind == Kind::kTrue ? static_cast<const void *>(kCFBooleanTrue) : kCFBooleanFalse;
        break;
      case Kind::kData: {
        std::optional<std::vector<uint8_t>> bytes = DecodeBase64(f.text);
        if (!bytes) return Fail("bad base64");
        value = Ref(new Data(std::move(*bytes)));
        break;
      }
      case Kind::kDate: {
        const std::optional<double> at = ParseDate(f.text);
        if (!at) return Fail("bad date");
        value = Ref(new Date(*at));
        break;
      }
    }
    Deliver(value);
  }

  // Clears every list it releases, so a second call on the same frame does nothing.
  static void ReleaseFrame(Frame &f) {
    for (const void *v : f.values) Drop(v);
    for (const void *k : f.keys) Drop(k);
    if (f.pendingKey) Drop(f.pendingKey);
    f.values.clear();
    f.keys.clear();
    f.pendingKey = nullptr;
  }

  // Needed after a stop at any point: open frames hold unfinished values, and result may already
  // be set when the fault lies behind the root element.
  void ReleaseAll() {
    for (Frame &f : stack) ReleaseFrame(f);
    stack.clear();
    if (result) Drop(result);
    result = nullptr;
  }
};

}  // namespace

std::string DescribePropertyListError(const MPPropertyListError &error) {
  std::string reason = error.reason ? error.reason : "malformed";
  if (error.line == 0) return reason;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + reason;
}

namespace {

Reader &Of(void *data) {
  return *static_cast<Reader *>(data);
}

// An exception cannot pass expat's C frames: an allocation that fails inside a callback
// stops the parse with that reason instead.
template <typename Step>
void Guarded(void *data, Step step) noexcept {
  try {
    step(Of(data));
  } catch (const std::bad_alloc &) {
    Of(data).Fail("out of memory");
  }
}

// Expat may still deliver a callback or two after a stop; they are ignored.
void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char **) {
  if (!Of(data).error) Guarded(data, [name](Reader &r) { r.Start(name); });
}
void XMLCALL OnEnd(void *data, const XML_Char *) {
  if (!Of(data).error) Guarded(data, [](Reader &r) { r.End(); });
}
void XMLCALL OnText(void *data, const XML_Char *s, int length) {
  if (!Of(data).error) Guarded(data, [s, length](Reader &r) { r.Text(s, length); });
}
void XMLCALL OnEntityDecl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                          const XML_Char *, const XML_Char *, const XML_Char *) {
  // Refusing the declaration itself means an entity of the document's own is never expanded, which
  // rules out input that grows by nested entities.
  Of(data).Fail("entity declaration");
}
void XMLCALL OnSkippedEntity(void *data, const XML_Char *, int) {
  Of(data).Fail("entity reference");
}
int XMLCALL OnExternalEntity(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
  // An error status makes expat fail the parse at the reference. No Fail call is made, so the
  // reason comes from expat's own error code.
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

// On success the caller owns the returned reference and error holds a null reason. On failure the
// result is null, error is filled and all partial objects have been released.
CFPropertyListRef MPParsePropertyListWithError(const uint8_t *bytes, size_t length,
                                               MPPropertyListError *error) {
  MPPropertyListError ignored;
  // Pointing at a local when the caller passes none lets the code below write without testing for
  // null each time.
  if (!error) error = &ignored;
  *error = {nullptr, 0, 0};
  if (!bytes || length == 0) return error->reason = "no data", nullptr;
  // Tested before anything is allocated, and before the length is narrowed to the int that
  // XML_Parse takes.
  if (length > MPPropertyListMaxBytes) return error->reason = "too large", nullptr;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) return error->reason = "out of memory", nullptr;
  Reader reader{parser, {}, nullptr, nullptr};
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
  // When a callback stopped the parse, its reason is already stored and is more exact than expat's
  // report of an abort. Expat is asked only for faults it found itself.
  if (!parsed && !reader.error) {
    reader.error = XML_ErrorString(XML_GetErrorCode(parser));
    if (!reader.error) reader.error = "malformed XML";
    reader.line = XML_GetErrorLineNumber(parser);
    reader.column = XML_GetErrorColumnNumber(parser) + 1;
  }
  // Freed only after the error code and position are read from it. The reader's copies remain
  // usable.
  XML_ParserFree(parser);
  // A value may exist although the parse failed, for instance with stray text after the root, so
  // error is tested first and the value is given up.
  if (reader.error || !reader.result) {
    reader.ReleaseAll();
    *error = {reader.error ? reader.error : "no value", reader.line, reader.column};
    return nullptr;
  }
  return reader.result;
}

CFPropertyListRef MPParsePropertyList(const uint8_t *bytes, size_t length, const char **error) {
  MPPropertyListError why;
  CFPropertyListRef result = MPParsePropertyListWithError(bytes, length, &why);
  // Null after a success, as the parse clears the reason at its start.
  if (error) *error = why.reason;
  return result;
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef *errorString) {
  // Cleared first, so a caller who tests it after a refusal of the data reference or of the
  // creation finds null, not an old value.
  if (errorString) *errorString = nullptr;
  auto *d = As<Data>(xmlData, kTypeData);
  if (!d || !CreationAllowed()) return nullptr;
  MPPropertyListError why;
  CFPropertyListRef result = MPParsePropertyListWithError(d->bytes.data(), d->bytes.size(), &why);
  // A string is made only when the parse itself failed and the caller asked for it. By the Create
  // rule the caller releases it.
  if (!result && errorString) *errorString = CreateStringFromUtf8(DescribePropertyListError(why));
  return result;
}

}  // extern "C"
