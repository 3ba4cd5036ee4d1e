// The toolkit's small-object allocator: 25 size classes of 8 to 200 bytes,
// each served by per-thread magazines, a shared depot and one-page slabs.
// Blocks are freed with the size (or class) they were allocated with;
// requests above 200 bytes go to the system allocator.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kXMemClassCount = 25;
inline constexpr size_t kXMemMaxSmallSize = 200;

// The class that serves a request of size bytes (1 to 200).
inline constexpr int x_mem_class_of_size(size_t size) {
  return size == 0 ? 0 : int((size - 1) >> 3);
}
// The object size of class n.
inline constexpr size_t x_mem_class_size(int n) { return size_t(n + 1) * 8; }

// An uninitialised block of (n + 1) × 8 bytes.
void *x_mem_alloc_bucket(int n);
// The same, zero-filled.
void *x_mem_alloc0_bucket(int n);
// Returns a block of class n; null is ignored.
void x_mem_dealloc_bucket(int n, void *block);

// A block of that size: a class up to 200 bytes, the system allocator above.
void *x_mem_alloc_size(size_t size);
// The same, zero-filled.
void *x_mem_alloc0_size(size_t size);
// Returns a block with the size it was allocated with; null is ignored.
void x_mem_dealloc_size(size_t size, void *block);
// Returns a null-terminated chain of blocks of one size, each linked to the
// next through the pointer at link_offset bytes inside it.
void x_mem_dealloc_chain(size_t size, void *first, size_t link_offset);

// Blocks that record their own size in a word before the returned address.
void *x_malloc(size_t size);
// Zero-filled count × size bytes; null when the product overflows.
void *x_calloc(size_t count, size_t size);
// Frees a block of x_malloc or x_calloc; null is ignored.
void x_free(void *block);
