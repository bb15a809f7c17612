// Memory and Resource Manager handles: the computer-name string and international resource 0.
#include <Carbon/Carbon.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "linux_facts/linux_facts.h"
#include "linux_facts/machine_info.h"
#include "mp/identity.h"
#include "mp/state.h"

using namespace mp;

namespace {

constexpr uint32_t kHandleMagic = 0x4D504848;  // "MPHH"

// The handle points at `data`, the master pointer; the rest is ours.
struct HandleBlock {
  // Must stay the first member: NewHandle gives out its address as the Handle, and BlockOf casts
  // that address back to the block.
  Ptr data;
  uint32_t magic;
  bool locked;
  std::string bytes;
};

std::atomic<long> gLiveHandles{0};

// With empty set, the caller gets a valid handle whose master pointer is null. It still counts as
// live and must be released.
Handle NewHandle(std::string bytes, bool empty) {
  auto *b = new HandleBlock{nullptr, kHandleMagic, false, std::move(bytes)};
  // Taken only once the string sits in the block: a short string keeps its bytes inside the string
  // object, so a pointer taken before the move would go stale.
  b->data = empty ? nullptr : b->bytes.data();
  gLiveHandles.fetch_add(1, std::memory_order_relaxed);
  return &b->data;
}

// Null or a block without the magic number gives nullptr, which the lock and release calls treat
// as nothing to do.
HandleBlock *BlockOf(Handle h) {
  if (!h) return nullptr;
  auto *b = reinterpret_cast<HandleBlock *>(h);
  return b->magic == kHandleMagic ? b : nullptr;
}

// A classic name set as absent means no name at all. Only when none is set does the machine name
// stand in.
std::optional<std::string> ClassicName() {
  const auto classic = ReadSettings([](const State &s) { return s.classicName; });
  if (classic.set && !classic.present) return std::nullopt;
  if (classic.set) return classic.value;
  return MachineNameUtf8();
}

}  // namespace

extern "C" {

Handle GetResource(ResType type, SInt16 resID) {
  if (EventLogOn()) LogEvent("GetResource");
  if (type != kComputerNameResType || resID != kComputerNameResID) return nullptr;
  std::optional<std::string> classic = ClassicName();
  if (!classic) return nullptr;
  // The limit of 255 bytes lets the length fit the single leading byte written next: a name of 10
  // bytes becomes 11, the first holding 10.
  const std::string name = linux_facts::CutAtCharacter(std::move(*classic), 255);
  std::string pascal(1, static_cast<char>(name.size()));
  pascal += name;
  return NewHandle(std::move(pascal), false);
}

Handle GetIntlResource(SInt16 theID) {
  if (EventLogOn()) LogEvent("GetIntlResource");
  const auto o = ReadSettings([](const State &s) { return s.intl; });
  if (theID != 0 || (o.set && !o.present)) return nullptr;
  Intl0Rec rec;
  // The record is copied out below as raw bytes, so fields not set here, and any padding, must
  // read as zero.
  std::memset(&rec, 0, sizeof rec);
  rec.decimalPt = '.';
  rec.thousSep = ',';
  rec.listSep = ';';
  rec.currSym1 = '$';
  rec.dateSep = o.set ? o.value.dateSeparator : linux_facts::DateSeparator();
  rec.timeSep = ':';
  rec.metricSys = linux_facts::LocaleUsesMetric() ? 255 : 0;
  // The string is built with an explicit size because the record contains zero bytes that would
  // otherwise end it early.
  return NewHandle(std::string(reinterpret_cast<const char *>(&rec), sizeof rec), o.set && o.value.empty);
}

// Sets a flag and nothing else. It is no count, so one HUnlock undoes any number of HLock calls.
void HLock(Handle h) {
  if (EventLogOn()) LogEvent("HLock");
  if (HandleBlock *b = BlockOf(h)) b->locked = true;
}

void HUnlock(Handle h) {
  if (EventLogOn()) LogEvent("HUnlock");
  if (HandleBlock *b = BlockOf(h)) b->locked = false;
}

void ReleaseResource(Handle h) {
  if (EventLogOn()) LogEvent("ReleaseResource");
  HandleBlock *b = BlockOf(h);
  if (!b) return;
  b->magic = 0;
  gLiveHandles.fetch_sub(1, std::memory_order_relaxed);
  delete b;
}

long MPLiveHandleCount(void) {
  return gLiveHandles.load(std::memory_order_relaxed);
}

}  // extern "C"
