#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "display_text.h"

namespace rbhost {

namespace {

int gOutputError = 0;
// Standard output waits here and goes in blocks: one write per result line made eval's output
// nearly all system time.
std::string gPending;
constexpr size_t kBlock = 64 * 1024;

// false and errno set when not every byte arrived.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void WriteOut(std::string_view text) {
  if (gOutputError != 0) return;
  gPending.append(text);
  if (gPending.size() >= kBlock) FlushOut();
}

void FlushOut() {
  if (gOutputError == 0 && !gPending.empty() && !WriteAll(STDOUT_FILENO, gPending)) gOutputError = errno;
  gPending.clear();
}

int OutputError() {
  FlushOut();
  return gOutputError;
}

// What went to standard output before a message goes out first, so the two keep their order.
void Message(std::string_view message) {
  FlushOut();
  (void)WriteAll(STDERR_FILENO, "rbhost: " + Printable(message) + "\n");
}

namespace {
[[noreturn]] void SayOutOfMemory() {
  static constexpr std::string_view kMessage = "rbhost: out of memory\n";
  (void)WriteAll(STDERR_FILENO, kMessage);
  _exit(1);  // nothing more can be allocated: no destructors, no exit handlers
}
}  // namespace

void EndRunsOutOfMemoryBeforeMain() {
  std::set_new_handler(SayOutOfMemory);
}

void EndRunsOutOfMemory() {
  std::set_new_handler([] {
    FlushOut();  // what was answered stays answered; that allocates nothing
    SayOutOfMemory();
  });
}

void ErrorLine(std::string_view line) {
  FlushOut();
  (void)WriteAll(STDERR_FILENO, Printable(line) + "\n");
}

}  // namespace rbhost
