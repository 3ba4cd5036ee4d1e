#include "layer/render_server_stubs.h"

bool LVBackingStoreIsBackingStore(const MRObject*) { return false; }

bool LVBackingStoreIsVolatile(MRObject*) { return false; }

bool LVBackingStoreSetVolatile(MRObject*, bool) { return true; }

void LVBackingStoreInvalidate(MRObject*, const DXRect*) {}

// No backing store is ever made, so none can wait to be freed.
void LVBackingStoreCollect(double) {}
