// Pieces shared by the locale sources of this folder; not part of the platform's interface.
#ifndef MACPLATFORM_LINUX_LOCALE_INTERNAL_H
#define MACPLATFORM_LINUX_LOCALE_INTERNAL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace linux_facts {

// "de_DE.UTF-8@euro" -> "de_DE@currency=EUR", "sr_RS@latin" -> "sr_Latn_RS", "C" -> "en_US_POSIX".
// ICU's own aliases are followed: "cmn_TW" -> "zh_TW".
std::string IcuIdFor(const std::string &posixLocale);

// Whether ICU has data of its own for the locale or a parent of it ("de_XX" falls back to "de"),
// rather than only its default locale and the root.
bool IcuHasDataFor(const std::string &icuId);

// The codeset part of a POSIX locale name ("UTF-8" of "de_DE.UTF-8@euro"), or "".
std::string CodesetOf(const std::string &posixLocale);

// Counts the changes of the chosen locale (SetChosenLocale).
unsigned ChosenLocaleGeneration();

// Remembers the values of a few environment variables and the chosen locale, so a cache can
// tell cheaply whether any of them changed since it was filled. Not thread-safe: its owner locks.
class EnvWatch {
 public:
  EnvWatch(std::initializer_list<const char *> names);
  EnvWatch(const EnvWatch &) = delete;  // it keeps pointers into its own slots
  EnvWatch &operator=(const EnvWatch &) = delete;
  // Reads the variables again; true on the first call and whenever one (or the chosen locale)
  // differs from last time.
  bool Changed() { return Unchanged() ? false : Reread(); }

 private:
  struct Slot {
    const char *name;
    const char *current;  // the value in the environment when last read
    bool set = false;
    std::string value;
    size_t index = 0;             // where its "NAME=value" entry stood in the table
    const char *entry = nullptr;  // that entry
  };
  bool Unchanged() const;
  bool Reread();
  std::vector<Slot> slots_;
  std::vector<const Slot *> setSlots_;  // the slots of names that were set, for the quick check
  char **table_ = nullptr;              // environ when last read
  size_t count_ = 0;                    // its entries
  const char *last_ = nullptr;          // its last entry
  bool primed_ = false;
  unsigned chosen_ = 0;  // ChosenLocaleGeneration when last read
};

}  // namespace linux_facts

#endif
