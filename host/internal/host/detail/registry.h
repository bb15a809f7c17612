// Where the registration entries put what a plug-in hands over while its REALPluginMain runs.
#ifndef HOST_DETAIL_REGISTRY_H
#define HOST_DETAIL_REGISTRY_H

#include "host_interface.h"

namespace host::detail {

// Bytes before an instance's class data; written into each class record at registration.
constexpr uintptr_t kInstanceDataOffset = 16;

void RegisterMethodRecord(REALmethodDefinition *record);
void RegisterClassRecord(REALclassDefinition *record);
void RegisterPluginVersionNumber(int32_t version);

}  // namespace host::detail

#endif
