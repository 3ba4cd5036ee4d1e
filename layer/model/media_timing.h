// The render form of an object's media timing (begin time, offset,
// duration, speed, repeat, autoreverse, fill mode), kept in a process-wide
// cache keyed by the object's identity until a timing property of the
// object changes or the object goes away.
#pragma once

#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/animation/timing.h"

class LVLayer;

namespace LV {
struct Transaction;
}

// The object's render timing, null when every value is at its default
// (the identity timing). The caller holds the cache lock. Layers and
// animations are read through their timing properties.
Ref<LV::Render::Timing> LVMediaTimingGetRenderTiming(MRObject* object);
void LVMediaTimingLockCache();
void LVMediaTimingUnlockCache();
// Forgets the object's cached timing (takes the cache lock itself).
void LVMediaTimingInvalidate(MRObject* object);

// The layer's render timing, or null when its timing is the default; a
// default found on the way clears the layer's may-differ bit, so later
// commits skip the look-up, and leaves no cache entry behind: only a layer
// whose bit is set can have one. Under the layer lock.
Ref<LV::Render::Timing> LVLayerGetRenderTiming(LVLayer* layer, LV::Transaction* t, bool cache_locked);
