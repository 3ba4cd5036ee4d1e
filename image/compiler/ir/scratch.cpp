#include "image/compiler/ir/scratch.h"

#include <cstdlib>

#include "toolkit/heap.h"
#include "toolkit/list.h"

namespace {

struct Slot {
  void *data;  // the kept block, or null
  size_t size;
  size_t want;  // what the kind's next user should get
};

struct Kept {
  Slot slots[SL_SCRATCH_KINDS];
  size_t bytes;     // the sizes of the kept blocks
  bool registered;  // the thread's release is set up
  bool closed;      // the thread is exiting: blocks go straight back
};

// Plain data, so that it stays usable while other thread-exit code gives
// blocks back after the release.
thread_local Kept t_kept;

struct Release {
  ~Release() {
    sl_scratch_release();
    t_kept.closed = true;
  }
};
thread_local Release t_release;

size_t capped(size_t n) { return n < kScratchBlockLimit ? n : kScratchBlockLimit; }

bool valid_kind(int kind) { return kind >= 0 && kind < SL_SCRATCH_KINDS; }

}  // namespace

sl_scratch_block sl_scratch_take(int kind, size_t least) {
  size_t want = least;
  if (valid_kind(kind)) {
    Kept &k = t_kept;
    Slot &s = k.slots[kind];
    if (capped(s.want) > want) want = capped(s.want);
    if (s.data) {
      sl_scratch_block kept{s.data, s.size};
      k.bytes -= s.size;
      s.data = nullptr;
      s.size = 0;
      if (kept.size >= want) return kept;
      free(kept.data);
    }
  }
  if (want == 0) want = 1;
  void *data = malloc(want);
  return data ? sl_scratch_block{data, want} : sl_scratch_block{nullptr, 0};
}

void sl_scratch_give(int kind, sl_scratch_block block, size_t want) {
  if (!block.data) return;
  Kept &k = t_kept;
  if (!valid_kind(kind) || k.closed) {
    free(block.data);
    return;
  }
  Slot &s = k.slots[kind];
  s.want = want ? want : block.size;
  if (s.data && s.size >= block.size) {
    free(block.data);
    return;
  }
  const size_t others = k.bytes - s.size;
  if (block.size > kScratchBlockLimit || others + block.size > kScratchKeptLimit) {
    free(block.data);
    return;
  }
  if (!k.registered) {
    // Touching the release sets up its destructor for this thread.
    static_cast<void>(&t_release);
    k.registered = true;
  }
  free(s.data);
  s.data = block.data;
  s.size = block.size;
  k.bytes = others + block.size;
}

size_t sl_scratch_kept_bytes() { return t_kept.bytes; }

void sl_scratch_release() {
  Kept &k = t_kept;
  for (Slot &s : k.slots) {
    free(s.data);
    s = Slot{nullptr, 0, 0};
  }
  k.bytes = 0;
}

x_heap_struct *sl_scratch_arena_new(int kind, size_t least, sl_scratch_block *block) {
  *block = sl_scratch_take(kind, least);
  if (block->data) {
    x_heap *arena = x_heap_new_with_ptr(0, block->data, block->size);
    if (arena == block->data) return arena;
    // A block too short for the record gave an ordinary arena.
    sl_scratch_give(kind, *block, 0);
    *block = sl_scratch_block{nullptr, 0};
    return arena;
  }
  return x_heap_new(0);
}

void sl_scratch_arena_free(int kind, x_heap_struct *arena, sl_scratch_block block) {
  if (!arena) return;
  // Each block of the arena's own holds at least its block size (large
  // requests have blocks of their own and may hold more).
  size_t used = block.size;
  for (x_list *cell = arena->blocks; cell; cell = cell->next) used += arena->block_size;
  x_heap_free(arena);
  // Rounded up to 64 KB, so that a kernel a little longer than the last
  // does not make a new block.
  const size_t step = size_t(64) << 10;
  if (used > block.size) used = (used + step - 1) / step * step;
  sl_scratch_give(kind, block, used);
}
