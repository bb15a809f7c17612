// Whether the user-defaults file may have changed, without a system call on the path per read:
// the kernel reports every change of the file's folder, and of the folders above it, to an
// inotify queue that a read drains without blocking. A change made before a read returns is
// in the queue by then, so the next read sees it, as a stat would.
#ifndef MACPLATFORM_DEFAULTS_WATCH_H
#define MACPLATFORM_DEFAULTS_WATCH_H

#include <string>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {

// Watches path from now on (a path watched already is left as it is): its folder for every
// change of an entry, each folder above it for its own move or removal. A path that a link
// leads through (or a relative one, or one the kernel will not watch) is not watched; Poll then
// answers kNotWatched, and the caller looks at the file itself each time.
[[gnu::visibility("default")]] void WatchDefaultsFile(const std::string &path);  // tests call both

// Drains what the kernel reported and answers the count of changes seen so far: equal to an
// earlier answer when nothing happened in between. kNotWatched when there is no watch.
constexpr unsigned kNotWatched = 0;
[[gnu::visibility("default")]] unsigned PollDefaultsFile();

}  // namespace mp

#pragma GCC visibility pop

#endif
