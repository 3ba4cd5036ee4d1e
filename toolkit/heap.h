// Arena heaps: transient memory carved by bumping a cursor, freed all at
// once. The first block may be a caller's buffer (usually on its stack).
#pragma once

#include <cstddef>

struct x_list_struct;

struct x_heap_struct {
  x_list_struct *blocks;  // blocks to free at the end (not a caller's buffer)
  char *cursor;           // next free byte of the current block
  size_t left;            // bytes left in the current block
  size_t block_size;      // size of every further block
};
typedef struct x_heap_struct x_heap;

inline constexpr size_t kXHeapDefaultBlockSize = 16384;
inline constexpr size_t kXHeapMinimumBlockSize = 512;
// Requests above this many bytes get a system block of their own.
inline constexpr size_t kXHeapLargeRequest = 2048;

// A new arena whose blocks have the block size (0 means 16384, below 512
// means 512); null when the first block cannot be had.
x_heap *x_heap_new(size_t block_size);
// An arena whose record and first block are the caller's buffer, which the
// arena never frees; a buffer too short for the record gives x_heap_new.
x_heap *x_heap_new_with_ptr(size_t block_size, void *buffer, size_t length);
// (n with its low 3 bits cleared) + 8 uninitialised bytes; null when a
// needed system block cannot be had.
void *x_heap_malloc(x_heap *heap, size_t n);
// The same, zero-filled.
void *x_heap_calloc(x_heap *heap, size_t n);
// Frees every block the arena allocated; null is ignored.
void x_heap_free(x_heap *heap);
