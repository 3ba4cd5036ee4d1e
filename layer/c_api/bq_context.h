// What the rest of the layer side asks of C-API contexts.
#pragma once

namespace LV::Render {
class Shmem;
}

// Whether a shared-memory block was sent by a C-API context (its owner is
// then such a context, not an LV::Context).
bool LVBQContextOwnsShmem(const LV::Render::Shmem* block);
