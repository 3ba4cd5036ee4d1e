// The exported frame-update functions.

#include <cmath>
#include <new>

#include "helvin/LVRenderUpdate.h"
#include "platform/dizuzi/geometry.h"
#include "render/context/context.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"

using LV::Render::Update;

namespace {

// The opaque handle is the Update pointer itself, so converting either way costs nothing and null
// stays null.
Update *cast(LVRenderUpdateRef u) { return reinterpret_cast<Update *>(u); }

}  // namespace

extern "C" {

LVRenderUpdateRef LVRenderUpdateBegin(void *memory, size_t size, double time, const void *timestamp, uint32_t seed,
                                      const DXRect *bounds) {
  // Seed 0 means the caller names no drawn update. The counter is read before the constructor
  // advances it: at 7, the retired seed becomes 7 and the new update gets 8, if no other update
  // begins in between.
  if (seed == 0) seed = LV::Render::current_update_seed();
  const LV::Bounds b = bounds ? LV::Bounds(*bounds) : LV::Bounds::null_;
  // A failed allocation returns null, which the other functions here accept. A failed arena still
  // returns an update, with seed 0.
  auto *update = new (std::nothrow) Update(memory, size, time, timestamp, seed, b);
  return reinterpret_cast<LVRenderUpdateRef>(update);
}

void LVRenderUpdateAddContext(LVRenderUpdateRef update, LVRenderContextRef context) {
  if (update && context) cast(update)->add_context(reinterpret_cast<LV::Render::Context *>(context));
}

void LVRenderUpdateAddRect(LVRenderUpdateRef update, const DXRect *rect) {
  if (update && rect) cast(update)->invalidate(*rect);
}

void LVRenderUpdateAddRegion(LVRenderUpdateRef update, void *region) {
  if (update) cast(update)->invalidate_region(region);
}

// Replaces the dirty area, where LVRenderUpdateAddRect enlarges it.
void LVRenderUpdateSetRect(LVRenderUpdateRef update, const DXRect *rect) {
  if (update && rect) cast(update)->set_shape(*rect);
}

void LVRenderUpdateSetRegion(LVRenderUpdateRef update, void *region) {
  // A null region is passed on deliberately, because it clears the dirty area.
  if (update) cast(update)->set_shape_region(region);
}

void *LVRenderUpdateCopyRegion(LVRenderUpdateRef update) { return update ? cast(update)->copy_region() : nullptr; }

DXRect LVRenderUpdateGetBounds(LVRenderUpdateRef update) {
  DXRect r = DXRectNull;
  if (update) cast(update)->bounds.get_rect(r);
  return r;
}

double LVRenderUpdateGetTime(LVRenderUpdateRef update) { return update ? cast(update)->time : 0; }
// Infinity is also what a live update reports while nothing has asked for another frame.
double LVRenderUpdateGetNextTime(LVRenderUpdateRef update) { return update ? cast(update)->next_time : INFINITY; }
const void *LVRenderUpdateGetTimeStamp(LVRenderUpdateRef update) { return update ? cast(update)->timestamp : nullptr; }
uint32_t LVRenderUpdateGetSeed(LVRenderUpdateRef update) { return update ? cast(update)->seed : 0; }

void LVRenderUpdatePrintTrees(LVRenderUpdateRef update) {
  if (update) cast(update)->print_trees();
}

// Drops the root nodes and the deferred objects, so drawing must be over by now. Deleting null
// does nothing.
void LVRenderUpdateFinish(LVRenderUpdateRef update) { delete cast(update); }

}  // extern "C"
