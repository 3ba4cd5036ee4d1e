// The slab owner table and the remote slots of the small-object allocator.
//
// The owner table maps a page number to the tag of the thread that last
// took objects from that slab page: two levels, a static root of 2^16
// leaves and leaves of 2^20 32-bit tags (4 MB of address space each, mapped
// when first needed and never unmapped; only the pages that hold slab
// entries are ever touched). Page numbers of 36 bits cover 48-bit
// addresses; a page above that range is never recorded and so has no owner.

#include "toolkit/allocator_remote.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace x_mem {

std::atomic<std::atomic<uint32_t> *> g_owner_root[size_t(1) << kOwnerRootBits];

namespace {

constexpr unsigned kLeafBits = kOwnerLeafBits;
constexpr unsigned kRootBits = kOwnerRootBits;
constexpr uintptr_t kLeafMask = (uintptr_t(1) << kLeafBits) - 1;
constexpr size_t kLeafBytes = sizeof(std::atomic<uint32_t>) << kLeafBits;

// The slot of each index, published before any tag naming it.
std::atomic<RemoteSlot *> g_slot_table[kRemoteSlotCount];
uint32_t g_slots_made = 0;  // under the thread-list lock

constexpr uint32_t kIndexBits = 12;
static_assert((uint32_t(1) << kIndexBits) == kRemoteSlotCount);
constexpr uint32_t kIndexMask = kRemoteSlotCount - 1;

// The leaf of a page's range, mapped when first needed.
std::atomic<uint32_t> *owner_leaf(uintptr_t page) {
  std::atomic<std::atomic<uint32_t> *> &root = g_owner_root[page >> kLeafBits];
  std::atomic<uint32_t> *leaf = root.load(std::memory_order_acquire);
  if (leaf) return leaf;
  void *memory = mmap(nullptr, kLeafBytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE | MAP_NORESERVE,
                      -1, 0);
  if (memory == MAP_FAILED) abort();
  std::atomic<uint32_t> *fresh = static_cast<std::atomic<uint32_t> *>(memory);
  if (root.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) return fresh;
  munmap(memory, kLeafBytes);  // another thread installed one first
  return leaf;
}

inline bool page_in_range(uintptr_t page) { return (page >> (kLeafBits + kRootBits)) == 0; }

}  // namespace

void set_slab_owner_tag(const Slab *slab, uint32_t tag) {
  const uintptr_t page = reinterpret_cast<uintptr_t>(slab) / kPageSize;
  if (!page_in_range(page)) return;
  std::atomic<uint32_t> &entry = owner_leaf(page)[page & kLeafMask];
  if (entry.load(std::memory_order_relaxed) != tag) entry.store(tag, std::memory_order_release);
}

RemoteSlot *slot_of_tag(uint32_t tag) {
  if (tag == 0) return nullptr;
  RemoteSlot *slot = g_slot_table[tag & kIndexMask].load(std::memory_order_acquire);
  if (!slot || slot->tag.load(std::memory_order_relaxed) != tag) return nullptr;
  return slot;
}

RemoteSlot *slot_at_tag_index(uint32_t tag) {
  return tag ? g_slot_table[tag & kIndexMask].load(std::memory_order_acquire) : nullptr;
}

RemoteSlot *remote_slot_acquire(Allocator *a) {
  a->threads_lock.lock();
  RemoteSlot *slot = a->free_slots;
  if (slot) a->free_slots = slot->next_free;
  const bool make = !slot && g_slots_made < kRemoteSlotCount;
  const uint32_t index = make ? g_slots_made++ : 0;
  a->threads_lock.unlock();
  if (slot) {
    // Disowned and closed by its last thread: reopen its lists.
    for (RemoteList &list : slot->full) remote_open(list);
    remote_open(slot->empties);
    slot->next_free = nullptr;
    return slot;
  }
  if (!make) return nullptr;
  void *memory = aligned_alloc(alignof(RemoteSlot), sizeof(RemoteSlot));
  if (!memory) abort();
  slot = new (memory) RemoteSlot{};
  slot->index = index;
  // Generation 1: no tag is ever 0, the table's "no owner".
  slot->tag.store((uint32_t(1) << kIndexBits) | index, std::memory_order_relaxed);
  slot->next_free = nullptr;
  g_slot_table[index].store(slot, std::memory_order_release);
  a->threads_lock.lock();
  slot->next_slot = a->slots;
  a->slots = slot;
  a->threads_lock.unlock();
  return slot;
}

void remote_slot_disown(RemoteSlot *slot) {
  uint32_t generation = (slot->tag.load(std::memory_order_relaxed) >> kIndexBits) + 1;
  if ((generation & ((uint32_t(1) << (32 - kIndexBits)) - 1)) == 0) generation = 1;  // never tag 0
  slot->tag.store((generation << kIndexBits) | slot->index, std::memory_order_release);
}

void remote_slot_release(Allocator *a, RemoteSlot *slot) {
  a->threads_lock.lock();
  slot->next_free = a->free_slots;
  a->free_slots = slot;
  a->threads_lock.unlock();
}

}  // namespace x_mem
