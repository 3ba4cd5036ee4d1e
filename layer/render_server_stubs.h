// What the layer model calls in the render server's backing stores, as far
// as the layer tree relies on it. These are stand-ins until backing stores
// exist: no object is a backing store yet, so the layer model's branches for
// backing-store contents are never taken.
#pragma once

#include "helvin/DXGeometry.h"

class MRObject;

// Whether the object is a backing store (its type id is the backing
// stores').
bool LVBackingStoreIsBackingStore(const MRObject* object);
// Whether the store's pixels may be purged by the system.
bool LVBackingStoreIsVolatile(MRObject* store);
// Marks the store volatile or not; false when making it non-volatile found
// its pixels purged (the caller must redraw).
bool LVBackingStoreSetVolatile(MRObject* store, bool isVolatile);
// Adds the rectangle (or, with null, the whole store) to the region to redraw.
void LVBackingStoreInvalidate(MRObject* store, const DXRect* rect);

// Frees the backing stores that no layer has used since before the time.
// Without backing stores there is nothing to free.
void LVBackingStoreCollect(double time);
