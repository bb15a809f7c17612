#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "display_text.h"

namespace rbhost {

namespace {

int gOutputError = 0;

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
  if (!WriteAll(STDOUT_FILENO, text)) gOutputError = errno;
}

int OutputError() {
  return gOutputError;
}

void Message(std::string_view message) {
  (void)WriteAll(STDERR_FILENO, "rbhost: " + Printable(message) + "\n");
}

void EndRunsOutOfMemory() {
  std::set_new_handler([] {
    static constexpr std::string_view kMessage = "rbhost: out of memory\n";
    (void)WriteAll(STDERR_FILENO, kMessage);
    _exit(1);  // nothing more can be allocated: no destructors, no exit handlers
  });
}

void ErrorLine(std::string_view line) {
  (void)WriteAll(STDERR_FILENO, Printable(line) + "\n");
}

}  // namespace rbhost
