// What the layer model asks of the contexts made through the layer C API.
//
// This system has no layer C API, so no such context ever exists: nothing
// is committing through one, no id names one, and the look-ups below
// answer null. They keep the places where the object API's contexts and
// the C API's would meet.
#pragma once

#include <cstdint>

namespace LV {
class GenericContext;
}

// The C API context whose commit runs on the calling thread, or null.
void* LVBQGetCommittingContext();
// The context interface embedded in a C API context, or null.
LV::GenericContext* LVBQContextGetGenericContext(void* context);
// A referenced C API context with the local id, or null.
void* LVBQRetainContextWithId(uint32_t local_id);
