#include "layer/commit/c_api_contexts.h"

void* LVBQGetCommittingContext() { return nullptr; }

LV::GenericContext* LVBQContextGetGenericContext(void*) { return nullptr; }

void* LVBQRetainContextWithId(uint32_t) { return nullptr; }
