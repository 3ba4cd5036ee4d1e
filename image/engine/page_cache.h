#ifndef HELVIN_IMAGE_ENGINE_PAGE_CACHE_H
#define HELVIN_IMAGE_ENGINE_PAGE_CACHE_H

#include <cstddef>
#include <cstdint>

// Page memory of the engine: whole purgeable pages for bitmaps, tiles and
// buffers, handed back to a process-wide cache of four blocks instead of
// being freed. Cached blocks are volatile, so the system may empty them
// while they wait; a block taken from the cache is made non-volatile again.

// A block of at least *size bytes, or 0. On success *size holds the size of
// the block handed out (the request rounded up to pages, from 2 MiB on to
// whole 2 MiB huge pages; or the size of the reused cached block) and, when
// fresh is not null, bit 0 of *fresh is set for new zero-filled memory from
// the system and clear for a reused block. A cached block qualifies when it
// is at least the rounded request and at most 1.25 times the request
// (rounded up to pages) or the rounded request, whichever is more; the
// smallest such block wins, the first among equals. When the system refuses
// memory the engine's caches are purged and the allocation tried once more.
// New blocks of 2 MiB and more are asked for in huge pages (a hint the
// system may refuse).
uintptr_t fe_vm_new(size_t *size, uint32_t *fresh);

// The rounded size of a request, and the largest cached block that may
// serve it, as fe_vm_new reckons them.
size_t fe_vm_block_size(size_t size);
size_t fe_vm_fit_limit(size_t size);

// Gives a block back to the cache (marking it volatile first). With all
// four entries taken, the entry at the replacement index (which then
// advances, modulo 4) is evicted and its block returned to the system.
void fe_vm_free(uintptr_t address, size_t size);

// Makes the block that holds address volatile or non-volatile. When the
// system call fails the result is false for volatile and true for
// non-volatile; otherwise true for volatile, and for non-volatile whether
// the contents survived (false when the system emptied the block).
bool fe_vm_set_volatile(uintptr_t address, size_t size, bool is_volatile);

// Returns every cached block to the system, the render buffers' free
// blocks (buffer/buffer_memory.h) among them.
void fe_vm_purge();

// Caches that hold page memory and can let it go register a purge routine,
// called (in registration order, with no lock held) when an allocation
// fails; at most eight. The page cache itself is purged after them.
void fe_vm_add_purge_routine(void (*routine)());

// One entry of the cache (size 0: empty), for diagnostics and tests.
struct fe_vm_entry {
  uintptr_t address;
  size_t size;
};
void fe_vm_cache_state(fe_vm_entry entries[4], uint32_t *replacement_index);

#endif
