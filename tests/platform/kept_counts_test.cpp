// The user-defaults values every reader retains and releases: each thread counts its own changes
// of them, and the retain count still sums every reference, from threads alive and ended alike.
#include <pthread.h>

#include <thread>
#include <vector>

#include "platform_test_support.h"

namespace {

class KeptCounts : public PlatformTest {};

TEST_F(KeptCounts, EveryThreadsRetainsAndReleasesAddUpWhileItRunsAndAfterItEnds) {
  CFTypeRef days = Read(NSWeekDayNameArray);
  ASSERT_NE(days, nullptr);
  const CFIndex base = CFGetRetainCount(days);
  ASSERT_GE(base, 2) << "the snapshot's reference and ours";

  std::thread([&] {
    CFRetain(days);
    Msg(days, "retain");
    CFRetain(days);
    EXPECT_EQ(CFGetRetainCount(days), base + 3) << "seen from the thread that took them";
  }).join();
  EXPECT_EQ(CFGetRetainCount(days), base + 3) << "taken on a thread that has ended";

  std::thread([&] {
    CFRelease(days);
    Msg(days, "release");
    EXPECT_EQ(CFGetRetainCount(days), base + 1);
  }).join();
  CFRelease(days);
  EXPECT_EQ(CFGetRetainCount(days), base) << "given back on threads other than the one that took them";

  // Readers on many threads at once, each giving back what it read.
  std::vector<std::thread> readers(8);
  for (std::thread &r : readers) {
    r = std::thread([] {
      for (int i = 0; i < 2000; ++i) CFRelease(Read(NSWeekDayNameArray));
    });
  }
  for (std::thread &r : readers) r.join();
  EXPECT_EQ(CFGetRetainCount(days), base);
  CFRelease(days);
  EXPECT_EQ(CFGetRetainCount(days), base - 1);
}

// A thread's last changes may come from another thread-end destructor, after its own counts went
// into the values: those count too.
TEST_F(KeptCounts, ChangesFromAThreadsLastDestructorsStillCount) {
  CFTypeRef days = Read(NSWeekDayNameArray);  // the first change makes the counts' own key
  ASSERT_NE(days, nullptr);
  const CFIndex base = CFGetRetainCount(days);
  pthread_key_t late;
  ASSERT_EQ(pthread_key_create(&late, [](void *value) { CFRelease(value); }), 0);
  std::thread([&] {
    CFRetain(days);
    CFRetain(days);
    (void)pthread_setspecific(late, days);  // released once as the thread ends
  }).join();
  EXPECT_EQ(CFGetRetainCount(days), base + 1);
  (void)pthread_key_delete(late);
  CFRelease(days);
  CFRelease(days);
  EXPECT_EQ(CFGetRetainCount(days), base - 1);
}

}  // namespace
