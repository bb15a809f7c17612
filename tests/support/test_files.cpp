/*
 * Reads and writes whole files through POSIX descriptors and manages a temporary folder for each
 * TempFolder object. Errors are recorded as non-fatal test failures, so the caller carries on with
 * an empty string or false. An empty path_ means the folder was never made; the destructor and
 * TempFolder::Write both check for it. TempFolder::Write makes the parent folders, then leaves the
 * bytes to the free WriteFile.
 */
#include "test_files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace test_files {

std::string ReadFile(const std::string &path, const char *file, int line) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE_AT(file, line) << "cannot open " << path << ": " << strerror(errno);
    return std::string();
  }
  std::string bytes;
  struct stat st {};
  // The size only saves regrowth; the loop reads until end of file whatever it says.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ADD_FAILURE_AT(file, line) << "cannot read " << path << ": " << strerror(errno);
      // Drops what was read so far, so that a partial file is not taken for a whole one.
      bytes.clear();
      break;
    }
  }
  close(fd);
  return bytes;
}

bool WriteFile(const std::string &path, std::string_view bytes, const char *file, int line) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    ADD_FAILURE_AT(file, line) << "cannot create " << path << ": " << strerror(errno);
    return false;
  }
  size_t done = 0;
  // A write may be short: if 4 of 10 bytes go out, the next call sends the other 6.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE_AT(file, line) << "cannot write " << path << ": " << strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (close(fd) != 0) {
    ADD_FAILURE_AT(file, line) << "cannot write " << path << ": " << strerror(errno);
    return false;
  }
  return true;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rbhost-test-XXXXXX").string();
  // Replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder like " << pattern << ": " << strerror(errno);
    return;
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string &relativePath, std::string_view bytes, const char *file,
                              int line) const {
  if (path_.empty()) {
    ADD_FAILURE_AT(file, line) << "no temporary folder for " << relativePath;
    return std::string();
  }
  const std::filesystem::path full = std::filesystem::path(path_) / relativePath;
  std::error_code error;
  std::filesystem::create_directories(full.parent_path(), error);
  if (error) ADD_FAILURE_AT(file, line) << "cannot make " << full.parent_path() << ": " << error.message();
  WriteFile(full.string(), bytes, file, line);
  // Returned even when the write failed, which is already recorded.
  return full.string();
}

}  // namespace test_files
