/*
 * Creates, shares, copies and frees the reference-counted state records of layers. Takers of the
 * default share one lazily built record, while a copy starts its own count; both are given back
 * through LVLayerStateRelease.
 */
#include "layer/tree/layer_state.h"

#include <cstring>
#include <new>

#include "platform/runtime/object.h"
#include "toolkit/allocator.h"

namespace {

_LVLayerState* makeDefaultState() {
  void* block = x_mem_alloc0_size(sizeof(_LVLayerState));
  auto* s = new (block) _LVLayerState();
  s->refcount.store(1, std::memory_order_relaxed);
  s->bytes[0] = 0xF9;  // gravity resize (9), edge antialiasing mask 15
  s->bytes[2] = 0x20;  // sortsSublayers
  s->bytes[4] = 0x02;  // the timing may differ from the default
  return s;
}

_LVLayerState* defaultState() {
  // The initial count of 1 belongs to this static, so balanced releases by layers never bring it
  // to zero.
  static _LVLayerState* const state = makeDefaultState();  // never freed
  return state;
}

}  // namespace

_LVLayerState* LVLayerStateDefault() {
  _LVLayerState* s = defaultState();
  s->refcount.fetch_add(1, std::memory_order_relaxed);
  return s;
}

bool LVLayerStateIsDefault(const _LVLayerState* state) { return state == defaultState(); }

_LVLayerState* LVLayerStateCopy(const _LVLayerState* state) {
  void* block = x_mem_alloc_size(sizeof(_LVLayerState));
  auto* s = new (block) _LVLayerState();
  s->refcount.store(1, std::memory_order_relaxed);
  s->change_mask = state->change_mask;
  s->position = state->position;
  s->bounds = state->bounds;
  s->delegate = state->delegate;
  // Contents gain a reference for the new record, matching the release when it is freed; the
  // delegate above is copied as a bare pointer.
  s->contents = state->contents ? state->contents->retain() : nullptr;
  s->attributes = state->attributes ? LVAttrListCopy(state->attributes) : nullptr;
  std::memcpy(s->bytes, state->bytes, sizeof s->bytes);
  return s;
}

void LVLayerStateRelease(_LVLayerState* state) {
  if (!state) return;
  // Acquire-release ordering lets the last holder see other threads' writes before it frees the
  // record.
  if (state->refcount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (state->contents) state->contents->release();
  LVAttrListFree(state->attributes);
  state->~_LVLayerState();
  x_mem_dealloc_size(sizeof(_LVLayerState), state);
}
