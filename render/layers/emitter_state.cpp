// Emitter states, their particle lists and the list of every state.

#include "render/layers/emitter_state.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/libsystem/spin_lock.h"

namespace LV::Render {
namespace {

// Keeps the keyed states on one list so that later records can find them, and frees the nested
// particle arrays. The list holds plain pointers without references; emitter_lock guards it, and a
// state unlinks itself in finalize, so the pointers on it stay valid while the lock is held.
// Freeing recurses between the two free functions, one level of cells at a time.
sys::SpinLock emitter_lock;
EmitterState *emitter_list = nullptr;

}  // namespace

uint64_t free_cell_state(EmitterCellState &cell) {
  uint64_t freed = 0;
  // Live and free slots are mixed, so the whole capacity is walked, not just count.
  for (uint32_t j = 0; j < cell.capacity; ++j) {
    Particle &p = cell.particles[j];
    if (p.lifetime != 0) ++freed;
    freed += free_cells_state(p.cells);
  }
  std::free(cell.particles);
  cell = EmitterCellState{};
  return freed;
}

uint64_t free_cells_state(EmitterCellsState &state) {
  uint64_t freed = 0;
  for (uint64_t i = 0; i < state.cell_count; ++i) freed += free_cell_state(state.cells[i]);
  std::free(state.cells);
  state = EmitterCellsState{};
  return freed;
}

Ref<EmitterState> EmitterState::make_listed(uint64_t layer_id, Context *context, uint32_t seed) {
  Ref<EmitterState> s = Ref<EmitterState>::adopt(new (std::nothrow) EmitterState);
  if (!s) return nullptr;
  s->layer_id = layer_id;
  s->context = context;
  s->random = seed;
  // The key is filled in before this point, since find can see the state once it is linked.
  std::lock_guard<sys::SpinLock> hold(emitter_lock);
  s->next_ = emitter_list;
  emitter_list = s.get();
  s->listed_ = true;
  return s;
}

Ref<EmitterState> EmitterState::find(uint64_t layer_id, Context *context) {
  std::lock_guard<sys::SpinLock> hold(emitter_lock);
  for (EmitterState *s = emitter_list; s; s = s->next_)
    // A state whose last reference is going (ref gives null) is skipped.
    if (s->layer_id == layer_id && s->context == context && s->ref())
      return Ref<EmitterState>::adopt(s);
  return nullptr;
}

void EmitterState::finalize() {
  if (listed_) {
    std::lock_guard<sys::SpinLock> hold(emitter_lock);
    for (EmitterState **p = &emitter_list; *p; p = &(*p)->next_) {
      if (*p == this) {
        *p = next_;
        break;
      }
    }
    listed_ = false;
  }
  free_cells_state(cells);
  Object::finalize();
}

}  // namespace LV::Render
