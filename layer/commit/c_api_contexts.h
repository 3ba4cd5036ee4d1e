// What the layer model asks of the contexts made through the layer C API
// (layer/c_api/): the one committing on this thread, its context
// interface, and a context by local id.
#pragma once

#include <cstdint>

namespace LV {
class GenericContext;
}

// The C API context whose flush runs on the calling thread, or null.
void* LVBQGetCommittingContext();
// The context interface of a C API context (made on first use), or null.
LV::GenericContext* LVBQContextGetGenericContext(void* context);
// A referenced C API context with the local id, or null.
void* LVBQRetainContextWithId(uint32_t local_id);
