#include "image/engine/buffer/buffer_memory.h"

#include <algorithm>
#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/page_cache.h"
#include "image/engine/system_queries.h"

// The free list of buffer memory (buffer_memory.h).

namespace {

constexpr uint32_t kMostBlocks = 64;

struct FreeBlock {
  uintptr_t address;
  size_t size;
};

// Oldest first. The lock is held for the list only, never while pages are
// marked or handed on, so it is taken after no other lock of the engine
// and before none.
struct FreeList {
  std::mutex lock;
  FreeBlock blocks[kMostBlocks] = {};
  uint32_t count = 0;
  uint64_t bytes = 0;
  uint64_t budget = 0;  // 0: not yet set
  uint32_t most = 16;
};

FreeList g_list;

// A sixteenth of the machine's memory, from 64 MiB to 1 GiB: room for the
// intermediates of a chain of passes over a large image.
uint64_t default_budget() {
  const uint64_t share = fe_system_physical_memory() / 16;
  return std::clamp<uint64_t>(share, uint64_t(64) << 20, uint64_t(1) << 30);
}

uint64_t budget_locked() {
  if (g_list.budget == 0) g_list.budget = default_budget();
  return g_list.budget;
}

// Removes block i, keeping the order.
FreeBlock remove_locked(uint32_t i) {
  const FreeBlock b = g_list.blocks[i];
  std::copy(g_list.blocks + i + 1, g_list.blocks + g_list.count, g_list.blocks + i);
  g_list.count--;
  g_list.bytes -= b.size;
  return b;
}

// Takes off the oldest blocks while the list is over its bounds (with room
// for `extra` bytes in one more block); they go into out.
uint32_t trim_locked(uint64_t extra, FreeBlock *out) {
  uint32_t n = 0;
  const uint64_t budget = budget_locked();
  while (g_list.count > 0 && (g_list.count + (extra ? 1 : 0) > g_list.most || g_list.bytes + extra > budget))
    out[n++] = remove_locked(0);
  return n;
}

void hand_on(const FreeBlock *blocks, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) fe_vm_free(blocks[i].address, blocks[i].size);
}

// A listed block of at least size bytes and not much more, taken off the
// list; 0 when none fits. The smallest fitting block wins, the oldest
// among equals.
FreeBlock take(size_t size) {
  const size_t least = fe_vm_block_size(size), most = fe_vm_fit_limit(size);
  std::lock_guard<std::mutex> guard(g_list.lock);
  int32_t best = -1;
  for (uint32_t i = 0; i < g_list.count; i++) {
    const size_t s = g_list.blocks[i].size;
    if (s >= least && s <= most && (best < 0 || s < g_list.blocks[best].size)) best = static_cast<int32_t>(i);
  }
  return best < 0 ? FreeBlock{0, 0} : remove_locked(static_cast<uint32_t>(best));
}

}  // namespace

bool fe_buffer_memory_bitmap(fe_bitmap_struct *bitmap, uint64_t width, uint64_t height, uint32_t format) {
  *bitmap = fe_bitmap_struct{};
  const uint64_t bpp = fe_format_bits_per_pixel(format) / 8u;
  uint64_t imagebytes = 0;
  if (bpp == 0 || width == 0 || height == 0 || width > (UINT64_MAX - 64) / bpp ||
      __builtin_mul_overflow(height, fe_format_rowbytes(format, width), &imagebytes) ||
      imagebytes > static_cast<uint64_t>(INT64_MAX))
    return false;
  if (imagebytes > SIZE_MAX || fe_vm_block_size(static_cast<size_t>(imagebytes)) == 0) return false;
  const FreeBlock block = take(static_cast<size_t>(imagebytes));
  if (block.address == 0) return false;
  // Whether the contents survived does not matter: they are not kept.
  fe_vm_set_volatile(block.address, block.size, false);
  fe_bitmap_init_with_data(bitmap, reinterpret_cast<void *>(block.address),
                           static_cast<int64_t>(fe_format_rowbytes(format, width)), static_cast<int64_t>(imagebytes),
                           width, height, 1, format);
  bitmap->data_size = block.size;
  return true;
}

void fe_buffer_memory_free_bitmap(void *info) {
  auto *b = static_cast<fe_bitmap_struct *>(info);
  if (b->data != nullptr && b->data_size != 0) {
    fe_buffer_memory_give(reinterpret_cast<uintptr_t>(fe_bitmap_lowest_address(b)), b->data_size);
    b->data_size = 0;
  }
  fe_bitmap_free(b);  // owning no bytes now, it only forgets the pixels
}

void fe_buffer_memory_give(uintptr_t address, size_t size) {
  if (address == 0) return;
  fe_vm_set_volatile(address, size, true);
  FreeBlock dropped[kMostBlocks + 1];
  uint32_t n = 0;
  bool kept = false;
  {
    std::lock_guard<std::mutex> guard(g_list.lock);
    if (size <= budget_locked()) {
      n = trim_locked(size, dropped);
      g_list.blocks[g_list.count++] = FreeBlock{address, size};
      g_list.bytes += size;
      kept = true;
    }
  }
  if (!kept) dropped[n++] = FreeBlock{address, size};
  hand_on(dropped, n);
}

void fe_buffer_memory_purge() {
  FreeBlock taken[kMostBlocks];
  uint32_t n = 0;
  {
    std::lock_guard<std::mutex> guard(g_list.lock);
    while (g_list.count > 0) taken[n++] = remove_locked(0);
  }
  hand_on(taken, n);
}

void fe_buffer_memory_swap_bounds(uint64_t *bytes, uint32_t *blocks) {
  FreeBlock dropped[kMostBlocks];
  uint32_t n = 0;
  {
    std::lock_guard<std::mutex> guard(g_list.lock);
    const uint64_t budget = budget_locked();
    const uint32_t most = g_list.most;
    g_list.budget = std::max<uint64_t>(*bytes, 1);
    g_list.most = std::clamp<uint32_t>(*blocks, 1, kMostBlocks);
    *bytes = budget;
    *blocks = most;
    n = trim_locked(0, dropped);
  }
  hand_on(dropped, n);
}

void fe_buffer_memory_state(uint64_t *bytes, uint32_t *blocks) {
  std::lock_guard<std::mutex> guard(g_list.lock);
  *bytes = g_list.bytes;
  *blocks = g_list.count;
}
