#include "toolkit/heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolkit/list.h"

namespace {

constexpr size_t kRecordSize = (sizeof(x_heap) + 7) & ~size_t(7);

size_t normal_block_size(size_t block_size) {
  if (block_size == 0) return kXHeapDefaultBlockSize;
  if (block_size < kXHeapMinimumBlockSize) return kXHeapMinimumBlockSize;
  return (block_size + 7) & ~size_t(7);
}

// Records a system block in the arena's chain.
bool keep_block(x_heap *heap, void *block) {
  x_list *cell = x_list_prepend_(heap->blocks, block, nullptr);
  if (cell == heap->blocks) return false;
  heap->blocks = cell;
  return true;
}

void *large_block(x_heap *heap, size_t size, bool zero) {
  void *block = zero ? calloc(1, size) : malloc(size);
  if (!block) return nullptr;
  if (!keep_block(heap, block)) {
    free(block);
    return nullptr;
  }
  return block;
}

void *x_heap_malloc_small_(x_heap *heap, size_t size) {
  if (heap->left < size) {
    char *block = static_cast<char *>(malloc(heap->block_size));
    if (!block) return nullptr;
    if (!keep_block(heap, block)) {
      free(block);
      return nullptr;
    }
    heap->cursor = block;
    heap->left = heap->block_size;
  }
  void *result = heap->cursor;
  heap->cursor += size;
  heap->left -= size;
  return result;
}

// The bytes a request takes: n rounded down to a multiple of 8, plus 8;
// 0 for a request too large to represent.
size_t request_size(size_t n) {
  if (n > SIZE_MAX - 16) return 0;
  return (n & ~size_t(7)) + 8;
}

// A request larger than the arena's block size cannot fit a fresh block, so
// it is served like a large request.
bool is_large(const x_heap *heap, size_t size) {
  return size > kXHeapLargeRequest || size > heap->block_size;
}

}  // namespace

x_heap *x_heap_new(size_t block_size) {
  block_size = normal_block_size(block_size);
  char *block = static_cast<char *>(malloc(block_size));
  if (!block) return nullptr;
  x_heap *heap = reinterpret_cast<x_heap *>(block);
  heap->blocks = nullptr;
  heap->cursor = block + kRecordSize;
  heap->left = block_size - kRecordSize;
  heap->block_size = block_size;
  if (!keep_block(heap, block)) {
    free(block);
    return nullptr;
  }
  return heap;
}

x_heap *x_heap_new_with_ptr(size_t block_size, void *buffer, size_t length) {
  // The record goes at the first 8-byte boundary of the buffer.
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const size_t skip = ((start + 7) & ~uintptr_t(7)) - start;
  if (!buffer || length < skip + kRecordSize) return x_heap_new(block_size);
  char *base = static_cast<char *>(buffer) + skip;
  x_heap *heap = reinterpret_cast<x_heap *>(base);
  heap->blocks = nullptr;
  heap->cursor = base + kRecordSize;
  heap->left = ((length - skip) & ~size_t(7)) - kRecordSize;
  heap->block_size = normal_block_size(block_size);
  return heap;
}

void *x_heap_malloc(x_heap *heap, size_t n) {
  const size_t size = request_size(n);
  if (size == 0) return nullptr;
  if (is_large(heap, size)) return large_block(heap, size, false);
  return x_heap_malloc_small_(heap, size);
}

void *x_heap_calloc(x_heap *heap, size_t n) {
  const size_t size = request_size(n);
  if (size == 0) return nullptr;
  if (is_large(heap, size)) return large_block(heap, size, true);
  void *block = x_heap_malloc_small_(heap, size);
  if (block) memset(block, 0, size);
  return block;
}

void x_heap_free(x_heap *heap) {
  if (!heap) return;
  // The record may live in one of the blocks: take the chain first.
  x_list *blocks = heap->blocks;
  for (x_list *cell = blocks; cell; cell = cell->next) free(cell->data);
  x_list_free_(blocks, nullptr);
}
