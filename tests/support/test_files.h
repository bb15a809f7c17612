// Whole files read and written by tests, on POSIX calls. A file that cannot be read or written
// fails the test at the caller's line, with the path and the reason.
#ifndef TESTS_SUPPORT_TEST_FILES_H
#define TESTS_SUPPORT_TEST_FILES_H

#include <string>
#include <string_view>

namespace test_files {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string &path, const char *file = __builtin_FILE(),
                     int line = __builtin_LINE());

// The file made to hold exactly these bytes, created when missing; false when it could not be.
bool WriteFile(const std::string &path, std::string_view bytes, const char *file = __builtin_FILE(),
               int line = __builtin_LINE());

// A fresh folder of its own under the temporary directory (mkdtemp, so runs that share a
// machine never meet), removed with everything in it when it goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::string &Path() const { return path_; }
  // A file at a path relative to the folder, its folders made as needed; gives the full path.
  std::string Write(const std::string &relativePath, std::string_view bytes,
                    const char *file = __builtin_FILE(), int line = __builtin_LINE()) const;

 private:
  std::string path_;
};

}  // namespace test_files

#endif
