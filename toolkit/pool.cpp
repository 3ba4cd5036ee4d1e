#include "toolkit/pool.h"

#include <mutex>

#include "toolkit/allocator.h"
#include "toolkit/heap.h"

namespace {

// Chunk payloads: the system allocator's good sizes for 1008, 2032, 3056 and
// 4080 bytes, less the chunk's link word, so that a chunk and its x_malloc
// header fill a system block exactly. The library's zone keeps sizes as
// they are.
struct Payloads {
  size_t bytes[4];
};

const Payloads &chunk_payloads() {
  static const Payloads payloads = [] {
    Payloads p{};
    const size_t sizes[4] = {1008, 2032, 3056, 4080};
    for (int i = 0; i < 4; ++i) p.bytes[i] = sizes[i] - 8;
    return p;
  }();
  return payloads;
}

uint32_t items_per_chunk(size_t item_size) {
  const Payloads &p = chunk_payloads();
  if (item_size <= 16) return uint32_t(p.bytes[0] / item_size);
  if (item_size <= 48) return uint32_t(p.bytes[1] / item_size);
  if (item_size <= 128) return uint32_t(p.bytes[2] / item_size);
  if (item_size <= 384) return uint32_t(p.bytes[3] / item_size);
  return 8;
}

}  // namespace

x_pool *x_pool_new_(size_t item_size, x_heap *heap) {
  if (item_size == 0) item_size = 8;
  if (item_size > SIZE_MAX / 16) return nullptr;
  x_pool *pool = static_cast<x_pool *>(heap ? x_heap_calloc(heap, sizeof(x_pool))
                                            : x_calloc(1, sizeof(x_pool)));
  if (!pool) return nullptr;
  pool->item_size = (item_size + 7) & ~size_t(7);
  pool->per_chunk = items_per_chunk(pool->item_size);
  pool->heap = heap;
  return pool;
}

void *x_pool_grow(x_pool *pool) {
  const size_t bytes = size_t(pool->per_chunk) * pool->item_size + sizeof(void *);
  void *chunk = pool->heap ? x_heap_malloc(pool->heap, bytes) : x_malloc(bytes);
  if (!chunk) return nullptr;
  *static_cast<void **>(chunk) = pool->chunks;
  pool->chunks = chunk;
  char *first = static_cast<char *>(chunk) + sizeof(void *);
  // Items link in address order; the last takes the old free list.
  char *item = first;
  for (uint32_t i = 1; i < pool->per_chunk; ++i, item += pool->item_size) {
    *reinterpret_cast<void **>(item) = item + pool->item_size;
  }
  *reinterpret_cast<void **>(item) = pool->free_list;
  pool->free_list = pool->per_chunk > 1 ? first + pool->item_size : *reinterpret_cast<void **>(first);
  return first;
}

void x_pool_free(x_pool *pool) {
  if (!pool || pool->heap) return;
  void *chunk = pool->chunks;
  while (chunk) {
    void *next = *static_cast<void **>(chunk);
    x_free(chunk);
    chunk = next;
  }
  x_free(pool);
}

x_pool *x_list_pool_new_(x_heap *heap) { return x_pool_new_(16, heap); }
x_pool *x_hash_table_pool_new_(x_heap *heap) { return x_pool_new_(32, heap); }
x_pool *x_queue_pool_new_(x_heap *heap) { return x_pool_new_(32, heap); }
