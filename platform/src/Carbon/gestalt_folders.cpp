// Gestalt and the Folder Manager.
#include <Carbon/Carbon.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "mp/folder_refs.h"
#include "mp/state.h"

using namespace mp;

namespace {

// The folder laid out by the build (and the install) beside the platform library.
const std::string &BuiltFrameworksFolder() {
  // Built on the first call and kept until the program ends, so MPFrameworksFolder can hand out
  // its c_str() without a copy.
  static const std::string folder = [] {
    Dl_info info{};
    std::string dir = ".";
    // The address of Gestalt stands for the library this code was loaded from. If the lookup
    // fails, dir stays "." and the result is relative to the working directory.
    if (dladdr(reinterpret_cast<void *>(&Gestalt), &info) && info.dli_fname) {
      char resolved[PATH_MAX];
      // Symbolic links are resolved first, so the folder is sought beside the real library file.
      // If that fails, the loader's own name for it serves.
      std::string lib = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
      auto slash = lib.find_last_of('/');
      // "/opt/mp/lib.so" gives "/opt/mp". "/lib.so" gives an empty dir, which still yields
      // "/rbhost/Frameworks" below.
      dir = slash == std::string::npos ? "." : lib.substr(0, slash);
    }
    return dir + "/rbhost/Frameworks";
  }();
  return folder;
}

}  // namespace

extern "C" {

OSErr Gestalt(OSType selector, SInt32 *response) {
  if (EventLogOn()) LogEvent("Gestalt");
  if (!response) return paramErr;
  struct Answer {
    bool fails;
    uint32_t version;
  };
  const Answer a = ReadSettings([](const State &s) { return Answer{s.gestaltFails, s.systemVersion}; });
  // On either refusal *response is left as the caller had it.
  if (selector != gestaltSystemVersion || a.fails) return gestaltUndefSelectorErr;
  *response = static_cast<SInt32>(a.version);
  return noErr;
}

const char *MPFrameworksFolder(void) {
  // The set text stays where it is until the folder is set again.
  return ReadSettings([](const State &s) {
    return s.frameworksFolder ? s.frameworksFolder->c_str() : BuiltFrameworksFolder().c_str();
  });
}

// The volume and the create flag are ignored: one folder type is answered, and foundRef is filled
// only after the folder proves to exist.
OSErr FSFindFolder(SInt16, OSType folderType, Boolean, FSRef *foundRef) {
  if (EventLogOn()) LogEvent("FSFindFolder");
  if (!foundRef) return paramErr;
  if (folderType != kFrameworksFolderType) return fnfErr;
  const std::string folder = MPFrameworksFolder();
  struct stat st;
  // stat follows links, so a link to a directory passes, while a plain file of that name gives
  // fnfErr.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fnfErr;
  FillFolderRef(folder, foundRef);
  return noErr;
}

}  // extern "C"
