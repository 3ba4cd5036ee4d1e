// What the rest of the layer side asks of C-API contexts.
#pragma once

#include "helvin/LVBQ.h"
#include "platform/mach/mach_types.h"

namespace LV::Render {
class Shmem;
}

// Whether a shared-memory block was sent by a C-API context (its owner is
// then such a context, not an LV::Context).
bool LVBQContextOwnsShmem(const LV::Render::Shmem* block);

// The receive right a remote context made for the server to call back on
// (served on the main run loop), or 0: a local context, or one given a
// client port of the application's.
mach_port_t LVBQContextClientPort(LVBQContextRef context);
