// The character set of LC_CTYPE, numbered as Core Foundation numbers text encodings.
#include <cctype>
#include <mutex>

#include "linux_facts/linux_facts.h"
#include "linux_facts/locale_internal.h"

namespace linux_facts {
namespace {

constexpr uint32_t kUTF8 = 0x08000100;
constexpr uint32_t kASCII = 0x0600;

struct Charset {
  const char *name;  // upper case, without "-" and "_"
  uint32_t encoding;
};
constexpr Charset kCharsets[] = {
    {"UTF8", kUTF8},       {"ASCII", kASCII},     {"USASCII", kASCII},   {"ANSIX3.41968", kASCII},
    {"ISO88591", 0x0201},  {"ISO88592", 0x0202},  {"ISO88593", 0x0203},  {"ISO88594", 0x0204},
    {"ISO88595", 0x0205},  {"ISO88596", 0x0206},  {"ISO88597", 0x0207},  {"ISO88598", 0x0208},
    {"ISO88599", 0x0209},  {"ISO885910", 0x020A}, {"ISO885911", 0x020B}, {"ISO885913", 0x020D},
    {"ISO885914", 0x020E}, {"ISO885915", 0x020F}, {"ISO885916", 0x0210}, {"CP1250", 0x0501},
    {"CP1251", 0x0502},    {"CP1252", 0x0500},    {"CP1253", 0x0503},    {"CP1254", 0x0504},
    {"CP1255", 0x0505},    {"CP1256", 0x0506},    {"CP1257", 0x0507},    {"CP1258", 0x0508},
    {"KOI8R", 0x0A02},     {"KOI8U", 0x0A08},     {"EUCJP", 0x0920},     {"EUCKR", 0x0940},
    {"EUCCN", 0x0930},     {"GB2312", 0x0930},    {"GBK", 0x0631},       {"GB18030", 0x0632},
    {"BIG5", 0x0A03},      {"BIG5HKSCS", 0x0A06}, {"EUCTW", 0x0931},     {"SHIFTJIS", 0x0A01},
    {"SJIS", 0x0A01},      {"TIS620", 0x020B},
};

std::string Normalized(const std::string &codeset) {
  std::string n;
  for (char c : codeset)
    if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

uint32_t EncodingOf(const LocaleChoice &c) {
  if (!c.known) return kASCII;  // the C locale stands in, codeset and all, as in glibc
  const std::string codeset = CodesetOf(c.locale);
  if (codeset.empty()) {
    // The C locale's charset is ASCII, as nl_langinfo reports it there. Other locales named
    // without a codeset are taken as UTF-8, the charset every current system generates.
    return c.cLocale ? kASCII : kUTF8;
  }
  const std::string n = Normalized(codeset);
  for (const Charset &cs : kCharsets)
    if (n == cs.name) return cs.encoding;
  return kUTF8;  // a charset Core Foundation has no number for: the text is most likely UTF-8
}

}  // namespace

uint32_t SystemEncoding() {
  static EnvWatch watch{"LC_ALL", "LC_CTYPE", "LANG"};
  static uint32_t cached = kASCII;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (watch.Changed()) cached = EncodingOf(ChooseLocale("LC_CTYPE"));
  return cached;
}

}  // namespace linux_facts
