// Folder references (FSRef) name a folder by an index into a table of paths.
#ifndef MACPLATFORM_FOLDER_REFS_H
#define MACPLATFORM_FOLDER_REFS_H

#include <string>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

struct FSRef;

namespace mp {
void FillFolderRef(const std::string &path, FSRef *ref);
const std::string *FolderRefPath(const FSRef *ref);  // null for a reference never filled
}  // namespace mp

#pragma GCC visibility pop

#endif
