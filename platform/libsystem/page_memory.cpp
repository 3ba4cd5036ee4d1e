/*
 * Hands out anonymous mappings and records each in a process-wide map keyed by start address.
 * Freeing, changing state and emptying all look blocks up in that map under one mutex. A purgeable
 * block goes from non-volatile to volatile at its owner's request, and from volatile to empty only
 * through page_empty_volatile.
 */
#include "platform/libsystem/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace sys {

namespace {

// size is the rounded length that was mapped, as munmap and madvise need it.
struct Block {
  size_t size;
  bool purgeable;
  PurgeableState state;
};

// Every live block by start address. The lock is held only for the map and
// the emptying of pages, never while the caller's memory is touched.
struct Registry {
  std::mutex lock;
  std::map<uintptr_t, Block> blocks;
};

Registry &registry() {
  static Registry *r = new Registry();  // lives as long as the process
  return *r;
}

// The block containing address, or end.
std::map<uintptr_t, Block>::iterator find_block(Registry &r, uintptr_t address) {
  // upper_bound gives the first block starting after address, so the one before it is the only
  // candidate. With a block at 0x1000 of size 0x2000, 0x2fff is inside and 0x3000 is not.
  auto it = r.blocks.upper_bound(address);
  if (it == r.blocks.begin()) return r.blocks.end();
  --it;
  return address < it->first + it->second.size ? it : r.blocks.end();
}

}  // namespace

size_t page_size() {
  static const size_t size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<size_t>(s) : size_t(4096);
  }();
  return size;
}

size_t page_round(size_t size) {
  const size_t page = page_size();
  if (size > SIZE_MAX - (page - 1)) return 0;
  // Relies on the page size being a power of two. With 4096-byte pages, 5000 becomes 9095 and the
  // mask cuts it to 8192.
  return (size + page - 1) & ~(page - 1);
}

void *page_allocate(size_t size, bool purgeable) {
  size_t rounded = page_round(size);
  if (rounded == 0) return nullptr;
  void *p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  Registry &r = registry();
  // Adding the map node can run out of memory; the mapping is then undone, so no block exists
  // without an entry.
  try {
    std::lock_guard<std::mutex> guard(r.lock);
    r.blocks[reinterpret_cast<uintptr_t>(p)] = Block{rounded, purgeable, PurgeableState::NonVolatile};
  } catch (const std::bad_alloc &) {
    munmap(p, rounded);
    return nullptr;
  }
  return p;
}

bool page_deallocate(void *address) {
  Registry &r = registry();
  size_t size = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(reinterpret_cast<uintptr_t>(address));
    if (it == r.blocks.end()) return false;
    size = it->second.size;
    // The entry goes before the mapping does. In the other order, another thread could be given
    // the same address and register it, and this erase would drop the new block's entry.
    r.blocks.erase(it);
  }
  munmap(address, size);
  return true;
}

bool page_set_purgeable_state(const void *address, PurgeableState state,
                              PurgeableState *previous) {
  if (state == PurgeableState::Empty) return false;  // only the system empties blocks
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = find_block(r, reinterpret_cast<uintptr_t>(address));
  if (it == r.blocks.end() || !it->second.purgeable) return false;
  Block &b = it->second;
  if (previous != nullptr) *previous = b.state;
  // Empty to volatile is the one change not made: it would hide the loss from an owner who has not
  // yet asked for the block back as non-volatile.
  if (!(b.state == PurgeableState::Empty && state == PurgeableState::Volatile)) b.state = state;
  return true;
}

bool page_copy(const void *source, void *destination, size_t size) {
  const uintptr_t mask = page_size() - 1;
  if ((reinterpret_cast<uintptr_t>(source) & mask) != 0 ||
      (reinterpret_cast<uintptr_t>(destination) & mask) != 0) {
    return false;
  }
  // memmove allows the two ranges to overlap.
  std::memmove(destination, source, size);
  return true;
}

size_t page_empty_volatile() {
  Registry &r = registry();
  // Held through the whole pass, so no owner can make a block non-volatile or free it between the
  // state test and the release of its pages. Blocks that are not purgeable never become volatile,
  // so the state test alone passes over them.
  std::lock_guard<std::mutex> guard(r.lock);
  size_t bytes = 0;
  for (auto &[start, b] : r.blocks) {
    if (b.state != PurgeableState::Volatile) continue;
    // Private anonymous pages given back read as zeros afterwards.
    madvise(reinterpret_cast<void *>(start), b.size, MADV_DONTNEED);
    b.state = PurgeableState::Empty;
    bytes += b.size;
  }
  return bytes;
}

}  // namespace sys
