// ELF checks before dlopen, read as the loader itself reads a module: the file header, the
// program header table and the segments it loads, against the file's size.
#include "host/detail/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace host::detail {

namespace {

constexpr bool kWide = sizeof(void *) == 8;
using Ehdr = std::conditional_t<kWide, Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = std::conditional_t<kWide, Elf64_Phdr, Elf32_Phdr>;
using Shdr = std::conditional_t<kWide, Elf64_Shdr, Elf32_Shdr>;
constexpr unsigned char kClass = kWide ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// The machine this process runs on, as the ELF header of the host's own library (or program)
// names it, mapped at the base of its first segment; EM_NONE if that cannot be read, and then
// dlopen is left to tell.
uint16_t OwnMachine() {
  static const uint16_t machine = [] {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&OwnMachine), &self) == 0 || self.dli_fbase == nullptr)
      return uint16_t{EM_NONE};
    Ehdr header;
    std::memcpy(&header, self.dli_fbase, sizeof header);
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 ? header.e_machine : uint16_t{EM_NONE};
  }();
  return machine;
}

// Whether [offset, offset + count * entry) lies inside size, without overflow.
bool Inside(uint64_t offset, uint64_t count, uint64_t entry, uint64_t size) {
  if (offset > size) return false;
  if (entry != 0 && count > (size - offset) / entry) return false;
  return true;
}

}  // namespace

std::optional<std::string> ModuleProblem(uint64_t size, const ReadAt &read) {
  Ehdr h;
  unsigned char magic[SELFMAG];
  if (size < SELFMAG || !read(0, magic, SELFMAG) || std::memcmp(magic, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  if (size < sizeof h || !read(0, &h, sizeof h)) return "shorter than an ELF header";
  if (h.e_ident[EI_CLASS] != kClass) return kWide ? "not a 64-bit ELF object" : "not a 32-bit ELF object";
  if (h.e_ident[EI_DATA] != kByteOrder) return "ELF object of the other byte order";
  if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT) return "unknown ELF version";
  if (h.e_type != ET_DYN) return "not a shared object";
  if (OwnMachine() != EM_NONE && h.e_machine != OwnMachine())
    return "ELF object for another machine (" + std::to_string(h.e_machine) + ")";
  if (h.e_ehsize != sizeof h) return "ELF header of the wrong size";

  // Section header table: optional, but inside the file when present. Counts too large for
  // the header are kept in the first section header.
  uint64_t sections = h.e_shnum;
  if (h.e_shoff != 0) {
    if (h.e_shentsize != sizeof(Shdr)) return "section headers of the wrong size";
    Shdr first;
    if (!Inside(h.e_shoff, 1, sizeof first, size)) return "section header table past the end of the file";
    if (sections == 0) {
      if (!read(h.e_shoff, &first, sizeof first)) return "section header table past the end of the file";
      sections = first.sh_size;
    }
    if (!Inside(h.e_shoff, sections, sizeof(Shdr), size))
      return "section header table past the end of the file";
  }

  uint64_t segments = h.e_phnum;
  if (segments == PN_XNUM) {
    Shdr first;
    if (h.e_shoff == 0 || !read(h.e_shoff, &first, sizeof first)) return "program header count missing";
    segments = first.sh_info;
  }
  if (segments == 0) return "no program headers";
  if (h.e_phentsize != sizeof(Phdr)) return "program headers of the wrong size";
  if (!Inside(h.e_phoff, segments, sizeof(Phdr), size))
    return "program header table past the end of the file";
  bool loads = false;
  for (uint64_t i = 0; i < segments; ++i) {
    Phdr p;
    if (!read(h.e_phoff + i * sizeof p, &p, sizeof p)) return "program header table past the end of the file";
    if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
    if (p.p_filesz != 0 && !Inside(p.p_offset, 1, p.p_filesz, size))
      return "a segment past the end of the file";
    if (p.p_type == PT_LOAD) {
      if (p.p_filesz > p.p_memsz) return "a segment larger in the file than in memory";
      loads = true;
    }
  }
  if (!loads) return "no segment to load";
  return std::nullopt;
}

std::optional<std::string> ModuleProblem(std::span<const unsigned char> file) {
  return ModuleProblem(file.size(), [file](uint64_t offset, void *to, size_t n) {
    if (offset > file.size() || n > file.size() - offset) return false;
    std::memcpy(to, file.data() + offset, n);
    return true;
  });
}

std::optional<std::string> ModuleFileProblem(int fd, unsigned *reads) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "not a regular file";
  return ModuleFileProblem(fd, st, reads);
}

std::optional<std::string> ModuleFileProblem(int fd, const struct stat &st, unsigned *reads) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto size = static_cast<uint64_t>(st.st_size);
  unsigned ignored = 0;
  if (!reads) reads = &ignored;
  *reads = 0;
  // The headers lie together at the start (and a section header may be asked for at the
  // end), so a page read there serves every look; a window is read once.
  struct Window {
    uint64_t at = 0;
    size_t got = 0;
    unsigned char bytes[4096];
  };
  Window windows[2];
  auto fill = [fd, reads](unsigned char *bytes, size_t n, uint64_t offset) {
    while (n > 0) {
      ssize_t got = pread(fd, bytes, n, static_cast<off_t>(offset));
      ++*reads;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  };
  return ModuleProblem(size, [&](uint64_t offset, void *to, size_t n) {
    if (offset > size || n > size - offset) return false;
    for (const Window &w : windows) {
      if (w.got != 0 && offset >= w.at && offset - w.at + n <= w.got) {
        std::memcpy(to, w.bytes + (offset - w.at), n);
        return true;
      }
    }
    if (n > sizeof windows[0].bytes) return fill(static_cast<unsigned char *>(to), n, offset);
    Window &w = windows[windows[0].got == 0 ? 0 : 1];
    w.at = offset;
    w.got = static_cast<size_t>(std::min<uint64_t>(sizeof w.bytes, size - offset));
    if (!fill(w.bytes, w.got, offset)) {
      w.got = 0;
      return false;
    }
    std::memcpy(to, w.bytes, n);
    return true;
  });
}

std::optional<std::string> ModuleFileProblem(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  std::optional<std::string> problem = ModuleFileProblem(fd);
  close(fd);
  return problem;
}

}  // namespace host::detail
