// Host strings: reference counted, tagged with an encoding, converted where two meet.
#ifndef HOST_STRINGS_H
#define HOST_STRINGS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host_interface.h"

namespace host {

// A new string with one reference for the caller, holding the bytes as given. Never nil: the
// allocation fault of test_facilities.h is armed on the entries a plug-in calls, not here.
REALstring NewString(std::string_view bytes, uint32_t encoding = kREALEncodingNone);
REALstring NewUtf8String(std::string_view utf8);  // encoding UTF-8

void LockString(REALstring s);    // nil is harmless
void UnlockString(REALstring s);  // nil is harmless; frees at zero
int32_t RefCount(REALstring s);   // 0 for nil
uint32_t Encoding(REALstring s);  // kREALEncodingNone for nil or none set
void SetEncoding(REALstring s, uint32_t encoding);

std::string_view Bytes(REALstring s);  // the text bytes (length word), empty for nil
std::string ToUtf8(REALstring s);      // decoded by its encoding (none: UTF-8, else Latin-1)
std::u32string ToCodePoints(REALstring s);

// RAII holder of one reference, for host-side code.
class StringRef {
 public:
  StringRef() = default;
  explicit StringRef(REALstring adopted) : s_(adopted) {}
  StringRef(const StringRef &) = delete;
  StringRef &operator=(const StringRef &) = delete;
  StringRef(StringRef &&o) noexcept : s_(o.Release()) {}
  StringRef &operator=(StringRef &&o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~StringRef() { Reset(); }
  REALstring Get() const { return s_; }
  REALstring Release() {
    REALstring s = s_;
    s_ = nullptr;
    return s;
  }
  void Reset(REALstring s = nullptr) {
    if (s_) host::UnlockString(s_);
    s_ = s;
  }

 private:
  REALstring s_ = nullptr;
};

}  // namespace host

#endif
