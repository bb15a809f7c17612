// Whether a file is a module this process can map: a complete ELF shared object of its own
// class, byte order and machine, whose headers and loaded segments all lie inside the file.
// dlopen trusts all of that and dies of SIGBUS on a truncated file; this is asked first.
#ifndef HOST_DETAIL_MODULE_FILE_H
#define HOST_DETAIL_MODULE_FILE_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace host::detail {

// Reads n bytes at offset into `to`; false when the file holds fewer.
using ReadAt = std::function<bool(uint64_t offset, void *to, size_t n)>;

// The reason the file of this size is not such a module, in a few words; nothing when it is.
std::optional<std::string> ModuleProblem(uint64_t size, const ReadAt &read);
// The same for bytes in memory (the whole file).
std::optional<std::string> ModuleProblem(std::span<const unsigned char> file);
// The same for a file by its path, read with open, fstat and pread.
std::optional<std::string> ModuleFileProblem(const std::string &path);
// The same for a file already open, so that what is checked is the file later loaded; reads,
// when given, counts the read calls made (a page at the start serves the usual file).
std::optional<std::string> ModuleFileProblem(int fd, unsigned *reads = nullptr);
// The same, for a caller that has fstat'ed fd already (st is what it gave).
std::optional<std::string> ModuleFileProblem(int fd, const struct stat &st, unsigned *reads = nullptr);

}  // namespace host::detail

#endif
