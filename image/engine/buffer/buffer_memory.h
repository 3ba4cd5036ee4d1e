#ifndef HELVIN_IMAGE_ENGINE_BUFFER_BUFFER_MEMORY_H
#define HELVIN_IMAGE_ENGINE_BUFFER_BUFFER_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "image/engine/bitmap.h"

// The memory of render buffers' CPU bitmaps, recycled: a bitmap that a
// dying buffer gives back keeps its block in a list of free blocks, and a
// new buffer's bitmap of about the same size takes it again instead of
// asking the system for pages that it must fault in and zero. The passes of
// a filter render one intermediate buffer each, of nearly the same size, so
// that every render after the first runs on the blocks of the one before.
//
// The list is bounded (a byte budget and a number of blocks, oldest given
// up first through the page cache), its blocks are volatile while they wait,
// and it is emptied when the engine's page memory is purged, whether by a
// context's purge or because an allocation failed.

// A bitmap of the given size and format in a recycled block, not zeroed
// (its flags say nothing of its contents); false, with the bitmap left
// empty, when no free block fits. A block fits as a cached block fits in
// the page cache (fe_vm_new): it holds the pixels and is at most the
// rounded request or a quarter more than the request.
bool fe_buffer_memory_bitmap(fe_bitmap_struct *bitmap, uint64_t width, uint64_t height, uint32_t format);

// The free routine of a buffer's tiled bitmap (its info is the embedded
// bitmap): the bitmap's block goes onto the list.
void fe_buffer_memory_free_bitmap(void *bitmap);

// Puts a block on the list (marking it volatile), giving up the oldest to
// the page cache while the list is over its bounds.
void fe_buffer_memory_give(uintptr_t address, size_t size);

// Gives every listed block to the page cache, which the caller then purges.
void fe_buffer_memory_purge();

// Swaps the bounds (a byte budget and a number of blocks, at most 64) with
// the ones given, for tests; the list is trimmed to the new ones.
void fe_buffer_memory_swap_bounds(uint64_t *bytes, uint32_t *blocks);

// The bytes and blocks on the list, for diagnostics and tests.
void fe_buffer_memory_state(uint64_t *bytes, uint32_t *blocks);

#endif
