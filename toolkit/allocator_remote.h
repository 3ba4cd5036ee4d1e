// Remote lists of the small-object allocator: the table of each slab page's
// owning thread, the lock-free lists of magazines that other threads send to
// a thread, and the remote slots that hold those lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/allocator_internal.h"

namespace x_mem {

// The owner table: a page number's tag is in leaf page >> 20 (null until a
// page of its range is recorded), entry page & (2^20 - 1).
inline constexpr unsigned kOwnerLeafBits = 20;
inline constexpr unsigned kOwnerRootBits = 16;
extern std::atomic<std::atomic<uint32_t> *> g_owner_root[size_t(1) << kOwnerRootBits];

// The owner tag recorded for a slab page (0: none recorded).
inline uint32_t slab_owner_tag(const Slab *slab) {
  const uintptr_t page = reinterpret_cast<uintptr_t>(slab) / kPageSize;
  if (page >> (kOwnerLeafBits + kOwnerRootBits)) return 0;  // above 48-bit addresses: never recorded
  std::atomic<uint32_t> *leaf = g_owner_root[page >> kOwnerLeafBits].load(std::memory_order_acquire);
  return leaf ? leaf[page & ((uintptr_t(1) << kOwnerLeafBits) - 1)].load(std::memory_order_acquire) : 0;
}
// Records the tag of the thread that takes objects from a slab page (a
// store only when it changes). Pages that were never recorded have none.
void set_slab_owner_tag(const Slab *slab, uint32_t tag);

// The slot of a tag, or null when the tag is 0 or no longer its slot's.
RemoteSlot *slot_of_tag(uint32_t tag);

// The slot of the thread that owns the block's slab page, or null when the
// page has no live owner.
inline RemoteSlot *owner_slot(const void *block) { return slot_of_tag(slab_owner_tag(slab_of(block))); }

// The slot whose index the tag holds, whatever its generation; null for 0.
RemoteSlot *slot_at_tag_index(uint32_t tag);

// A slot for a new thread: a free one, reopened, or a new one; null when
// kRemoteSlotCount slots are in use. Takes the allocator's thread-list lock.
RemoteSlot *remote_slot_acquire(Allocator *a);
// Ends the slot's ownership: from now on its tag matches no slab page.
// Called by the exiting owner before it closes the slot's lists.
void remote_slot_disown(RemoteSlot *slot);
// Makes a disowned slot, whose lists are closed and empty, free for reuse.
void remote_slot_release(Allocator *a, RemoteSlot *slot);

// The newest magazine of a list's word, or null (empty or closed).
inline Magazine *remote_word_head(uintptr_t word) { return reinterpret_cast<Magazine *>(word & ~kRemoteCountMask); }
inline Magazine *remote_head(const RemoteList &list) {
  return remote_word_head(list.word.load(std::memory_order_acquire));
}
// The magazines on the list (0 when closed).
inline int32_t remote_count(const RemoteList &list) {
  const uintptr_t word = list.word.load(std::memory_order_relaxed);
  return word == kRemoteListClosed ? 0 : int32_t(word & kRemoteCountMask);
}
inline bool remote_closed(const RemoteList &list) {
  return list.word.load(std::memory_order_relaxed) == kRemoteListClosed;
}

// Pushes m; false (and nothing pushed) when the list is closed or holds
// limit magazines. The first attempt expects an empty list, so that a push
// onto one is a single access to the word.
inline bool remote_push(RemoteList &list, Magazine *m, int32_t limit = kRemoteListLimit) {
  uintptr_t word = 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(m);
  do {
    if (word == kRemoteListClosed || int32_t(word & kRemoteCountMask) >= limit) return false;
    m->link.next = reinterpret_cast<Link *>(remote_word_head(word));
  } while (!list.word.compare_exchange_weak(word, address | ((word & kRemoteCountMask) + 1),
                                            std::memory_order_release, std::memory_order_relaxed));
  return true;
}

// Pops the newest magazine, or null; only the list's owner calls it.
inline Magazine *remote_pop(RemoteList &list) {
  uintptr_t word = list.word.load(std::memory_order_acquire);
  while (Magazine *head = remote_word_head(word)) {
    const uintptr_t next = reinterpret_cast<uintptr_t>(head->link.next) | ((word & kRemoteCountMask) - 1);
    if (list.word.compare_exchange_weak(word, next, std::memory_order_acquire, std::memory_order_acquire))
      return head;
  }
  return nullptr;
}

// True when the list may hold a magazine (a relaxed look).
inline bool remote_waiting(const RemoteList &list) {
  return remote_word_head(list.word.load(std::memory_order_relaxed)) != nullptr;
}

// Closes the list and returns what it held, chained through link.next.
inline Magazine *remote_close(RemoteList &list) {
  return remote_word_head(list.word.exchange(kRemoteListClosed, std::memory_order_acquire));
}

// Opens a closed list, empty.
inline void remote_open(RemoteList &list) { list.word.store(0, std::memory_order_release); }

}  // namespace x_mem
