// The machine's and the user's names.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "linux_facts/linux_facts.h"
#include "linux_facts/machine_info.h"
#include "linux_facts/system_files.h"

namespace linux_facts {

// Finds display names for the machine and for the process's effective user, trying one source
// after another and giving an empty string when the last one fails. The two lookups share no
// state.
std::string MachineName() {
  const std::optional<std::string> info = ReadSystemFile("/etc/machine-info", kShortFileLimit);
  const std::optional<std::string> pretty = info ? ShellAssignment(*info, "PRETTY_HOSTNAME") : std::nullopt;
  if (pretty && !pretty->empty()) return SystemTextAsUtf8(*pretty);
  // The kernel's name is this machine's, not the root's: a root names itself in etc/hostname.
  if (!SystemRootPath().empty()) {
    const std::optional<std::string> file = ReadSystemFile("/etc/hostname", kShortFileLimit);
    const std::optional<std::string> name = file ? HostnameFileName(*file) : std::nullopt;
    if (name) return SystemTextAsUtf8(*name);
  }
  char host[HOST_NAME_MAX + 1] = {};
  // One byte less than the array is offered, so the final zero stays and a name cut to fit still
  // ends.
  if (gethostname(host, sizeof host - 1) != 0) return std::string();
  return SystemTextAsUtf8(host);
}

std::string UserName(bool shortName) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 1024);
  passwd entry{};
  passwd *found = nullptr;
  int rc;
  // ERANGE means the entry's strings did not fit: from 1024 bytes the buffer doubles up to 1 MiB,
  // the last size tried.
  while ((rc = getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE &&
         buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  // No entry for the user id gives rc 0 with found null, so both are tested.
  if (rc != 0 || found == nullptr || found->pw_name == nullptr) return std::string();
  std::string login = found->pw_name;
  if (shortName) return login;
  std::string gecos = found->pw_gecos != nullptr ? found->pw_gecos : "";
  // "Full Name,Room 4" leaves "Full Name"; ",Room 4" leaves nothing, so the login name is
  // returned.
  if (const size_t comma = gecos.find(','); comma != std::string::npos) gecos.erase(comma);
  return gecos.empty() ? login : gecos;
}

}  // namespace linux_facts
