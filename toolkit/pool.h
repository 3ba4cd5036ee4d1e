// Pools of fixed-size items, taken from an arena or from x_malloc, kept on
// a free list when returned and never given back to the system before the
// pool is freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/heap.h"

struct x_pool_struct {
  void *chunks;       // each chunk's first word links to the next chunk
  void *free_list;    // each free item's first word links to the next
  size_t item_size;   // a multiple of 8
  uint32_t per_chunk; // items per chunk
  x_heap *heap;       // the arena the pool lives in, or null
};
typedef struct x_pool_struct x_pool;

// A new pool of items of that size (rounded up to a multiple of 8), in the
// arena when one is given; null when memory is short.
x_pool *x_pool_new_(size_t item_size, x_heap *heap);
// Adds a chunk and returns its first item; the others join the free list.
void *x_pool_grow(x_pool *pool);
// Frees the chunks and the record of a pool without arena; null and pools
// in an arena are left alone.
void x_pool_free(x_pool *pool);

// Pools sized for the toolkit's containers.
x_pool *x_list_pool_new_(x_heap *heap);        // 16-byte list cells
x_pool *x_hash_table_pool_new_(x_heap *heap);  // 32-byte hash entries
x_pool *x_queue_pool_new_(x_heap *heap);       // 32-byte queue nodes

// Takes an item: the head of the free list, or a new chunk's first item.
inline void *x_pool_take(x_pool *pool) {
  if (void *item = pool->free_list) {
    pool->free_list = *static_cast<void **>(item);
    return item;
  }
  return x_pool_grow(pool);
}

// Returns an item to the free list.
inline void x_pool_give(x_pool *pool, void *item) {
  *static_cast<void **>(item) = pool->free_list;
  pool->free_list = item;
}
