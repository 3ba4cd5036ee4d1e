#include "image/engine/page_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "image/engine/buffer/buffer_memory.h"
#include "platform/libsystem/page_memory.h"
#include "platform/libsystem/spin_lock.h"

namespace {

constexpr int kEntries = 4;

// Blocks from this size up are whole huge pages, and asked for as such: the
// render threads touch a new texture first while they fill it, and with
// small pages every 4 KiB of it is a fault of its own, taken under the
// kernel's locks that all of them share. Whole huge pages also make the
// textures of a chain of passes, whose sizes differ by a few rows, blocks of
// one size, so that the block one of them gives back serves the next.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// The size of the block that holds size bytes; 0 beyond any block.
size_t block_size(size_t size) {
  const size_t rounded = sys::page_round(size);
  if (rounded < kHugePageBytes) return rounded;
  if (rounded > SIZE_MAX - (kHugePageBytes - 1)) return 0;
  return (rounded + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

struct PageCache {
  sys::SpinLock vm_lock;
  fe_vm_entry entries[kEntries] = {};
  uint32_t replacement = 0;
};

PageCache g_cache;

constexpr int kMaxPurgeRoutines = 8;
std::atomic<void (*)()> g_purge_routines[kMaxPurgeRoutines];
std::atomic<int> g_purge_count{0};

void *address_of(uintptr_t a) { return reinterpret_cast<void *>(a); }

void purge_engine_caches() {
  int n = g_purge_count.load(std::memory_order_acquire);
  for (int i = 0; i < n && i < kMaxPurgeRoutines; i++) {
    if (void (*routine)() = g_purge_routines[i].load(std::memory_order_acquire)) routine();
  }
  fe_vm_purge();
}

}  // namespace

size_t fe_vm_block_size(size_t size) { return block_size(size); }

size_t fe_vm_fit_limit(size_t size) { return std::max(block_size(size), sys::page_round((size / 4) * 5)); }

uintptr_t fe_vm_new(size_t *size, uint32_t *fresh) {
  const size_t rounded = block_size(*size);
  if (fresh != nullptr) *fresh &= ~1u;
  if (rounded == 0) return 0;  // nothing to allocate, or a size beyond any block
  const size_t limit = fe_vm_fit_limit(*size);

  uintptr_t found = 0;
  size_t found_size = 0;
  {
    std::lock_guard<sys::SpinLock> guard(g_cache.vm_lock);
    int best = -1;
    for (int i = 0; i < kEntries; i++) {
      size_t s = g_cache.entries[i].size;
      if (s != 0 && s >= rounded && s <= limit && (best < 0 || s < g_cache.entries[best].size)) {
        best = i;
      }
    }
    if (best >= 0) {
      found = g_cache.entries[best].address;
      found_size = g_cache.entries[best].size;
      g_cache.entries[best] = fe_vm_entry{0, 0};
    }
  }
  if (found != 0) {
    // Whether the contents survived does not matter to a new owner.
    fe_vm_set_volatile(found, found_size, false);
    *size = found_size;
    return found;
  }

  void *p = sys::page_allocate(rounded, true);
  if (p == nullptr) {
    purge_engine_caches();
    p = sys::page_allocate(rounded, true);
    if (p == nullptr) return 0;
  }
  if (rounded >= kHugePageBytes) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: refused, the block stays as it is
  *size = rounded;
  if (fresh != nullptr) *fresh |= 1u;
  return reinterpret_cast<uintptr_t>(p);
}

void fe_vm_free(uintptr_t address, size_t size) {
  if (address == 0) return;
  fe_vm_set_volatile(address, size, true);
  fe_vm_entry evicted{0, 0};
  {
    std::lock_guard<sys::SpinLock> guard(g_cache.vm_lock);
    int slot = -1;
    for (int i = 0; i < kEntries && slot < 0; i++) {
      if (g_cache.entries[i].size == 0) slot = i;
    }
    if (slot < 0) {
      slot = static_cast<int>(g_cache.replacement);
      evicted = g_cache.entries[slot];
      g_cache.replacement = (g_cache.replacement + 1) % kEntries;
    }
    g_cache.entries[slot] = fe_vm_entry{address, block_size(size)};
  }
  if (evicted.size != 0) sys::page_deallocate(address_of(evicted.address));
}

bool fe_vm_set_volatile(uintptr_t address, size_t, bool is_volatile) {
  sys::PurgeableState previous = sys::PurgeableState::NonVolatile;
  bool ok = sys::page_set_purgeable_state(
      address_of(address),
      is_volatile ? sys::PurgeableState::Volatile : sys::PurgeableState::NonVolatile, &previous);
  if (!ok) return !is_volatile;
  return is_volatile || previous != sys::PurgeableState::Empty;
}

void fe_vm_purge() {
  // The blocks that render buffers keep for reuse come back here first.
  fe_buffer_memory_purge();
  fe_vm_entry taken[kEntries];
  {
    std::lock_guard<sys::SpinLock> guard(g_cache.vm_lock);
    for (int i = 0; i < kEntries; i++) {
      taken[i] = g_cache.entries[i];
      g_cache.entries[i] = fe_vm_entry{0, 0};
    }
  }
  for (const fe_vm_entry &e : taken) {
    if (e.size != 0) sys::page_deallocate(address_of(e.address));
  }
}

void fe_vm_add_purge_routine(void (*routine)()) {
  int i = g_purge_count.fetch_add(1, std::memory_order_acq_rel);
  if (i < kMaxPurgeRoutines) g_purge_routines[i].store(routine, std::memory_order_release);
}

void fe_vm_cache_state(fe_vm_entry entries[4], uint32_t *replacement_index) {
  std::lock_guard<sys::SpinLock> guard(g_cache.vm_lock);
  for (int i = 0; i < kEntries; i++) entries[i] = g_cache.entries[i];
  *replacement_index = g_cache.replacement;
}
