// Host strings: reference counted, tagged with an encoding, converted where two meet.
//
// A REALstring is nil (the empty string) or a string with a count of references. Whoever makes
// one, or receives one as a result (from a registered method, REALBuildString, Mid, ...), holds
// one reference and gives it up once with UnlockString (or holds it in a StringRef); a borrowed
// argument is not given up. Every function here takes nil.
//
// Threads: any number of threads may make, read and free strings at once. One string is used by
// one thread at a time unless the caller synchronises (its count of references is not atomic),
// and may be handed to another thread: made on one and unlocked on another, it goes back
// correctly.
#ifndef HOST_STRINGS_H
#define HOST_STRINGS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host_interface.h"

namespace host {

// A new string with one reference for the caller, holding the bytes as given (copied), tagged
// with the encoding (kREALEncodingNone: none set). Never nil; out of memory asks the program's
// new handler, as operator new does, and aborts when there is none.
REALstring NewString(std::string_view bytes, uint32_t encoding = kREALEncodingNone);
REALstring NewUtf8String(std::string_view utf8);  // encoding UTF-8

// One more reference, and one given up: the string is freed when the last goes. Unlocking more
// often than it was locked and made is the caller's fault (the test ledger reports it).
void LockString(REALstring s);
void UnlockString(REALstring s);
int32_t RefCount(REALstring s);  // 0 for nil

// The tag (Core Foundation's numbers, host_interface.h); kREALEncodingNone for nil or none
// set. SetEncoding re-tags: the bytes stay as they are and are read by the new tag from then on.
uint32_t Encoding(REALstring s);
void SetEncoding(REALstring s, uint32_t encoding);

// The text's bytes as stored, in the string's own encoding; empty for nil. A String the
// plug-in makes is UTF-16 inside (kREALEncodingUTF16, the host's byte order), so these are
// UTF-16 units: read text with ToUtf8. Valid while the caller holds its reference and makes no
// other host call with s (a join may lend s's block to a longer string).
std::string_view Bytes(REALstring s);
// The text decoded by its tag (UTF-16, UTF-8; none set: UTF-8 when the bytes are valid UTF-8,
// else Latin-1; any other tag: one byte a character), as UTF-8 or as code points; in UTF-8 or
// UTF-16 text, a sequence that cannot be decoded becomes U+FFFD.
std::string ToUtf8(REALstring s);
std::u32string ToCodePoints(REALstring s);

// Holder of one reference, for host-side code: it adopts the reference it is given, gives it up
// when destroyed or reset, and Release hands it back to the caller.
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
