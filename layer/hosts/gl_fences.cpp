/*
 * Alternates two GL fences between frames, so that a frame's seed can be handed back once the
 * fence set after it has completed.
 */
#include "layer/hosts/gl_fences.h"

namespace LV {

void FenceRing::create(DXLContextObj ctx) {
  const DXLDispatch *gl = ctx ? DXLGetDispatch(ctx) : nullptr;
  if (!gl || !gl->GenFencesDUZIDE) return;
  gl->GenFencesDUZIDE(2, fences_);
  ctx_ = ctx;
}

void FenceRing::destroy() {
  if (ctx_) DXLGetDispatch(ctx_)->DeleteFencesDUZIDE(2, fences_);
  ctx_ = nullptr;
  fences_[0] = fences_[1] = 0;
  pending_[0] = pending_[1] = 0;
}

uint32_t FenceRing::take_retired() {
  const uint32_t seed = pending_[index_];
  if (seed == 0) return 0;
  if (ctx_ && !DXLGetDispatch(ctx_)->TestFenceDUZIDE(fences_[index_])) return 0;
  pending_[index_] = 0;
  return seed;
}

void FenceRing::set_if_free(uint32_t seed) {
  // With the slot still pending, this frame's seed goes unrecorded and index_ stays, so the older
  // seed is tested again.
  if (pending_[index_] != 0) return;
  if (ctx_) DXLGetDispatch(ctx_)->SetFenceDUZIDE(fences_[index_]);
  pending_[index_] = seed;
  index_ ^= 1u;
}

}  // namespace LV
