#include "toolkit/bit_vector.h"

#include "toolkit/allocator.h"

namespace {

inline void *word_key(uint64_t index) { return reinterpret_cast<void *>(uintptr_t(index >> 6)); }
inline uint64_t bit_of(uint64_t index) { return uint64_t(1) << (index & 63); }

}  // namespace

x_bit_vector *x_bit_vector_new_(x_heap *heap) {
  x_bit_vector *vector = static_cast<x_bit_vector *>(heap ? x_heap_calloc(heap, sizeof(x_bit_vector))
                                                          : x_mem_alloc0_size(sizeof(x_bit_vector)));
  if (vector) vector->heap = heap;
  return vector;
}

bool x_bit_vector_ref(const x_bit_vector *vector, uint64_t index) {
  if (index >= vector->size || !vector->words) return false;
  const uintptr_t word = reinterpret_cast<uintptr_t>(x_hash_table_lookup(vector->words, word_key(index), nullptr));
  return (word & bit_of(index)) != 0;
}

void x_bit_vector_set(x_bit_vector *vector, uint64_t index, bool value) {
  if (!value && (index >= vector->size || !vector->words)) return;
  if (!vector->words) {
    vector->words = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, vector->heap, nullptr);
    if (!vector->words) return;
  }
  uintptr_t word = reinterpret_cast<uintptr_t>(x_hash_table_lookup(vector->words, word_key(index), nullptr));
  word = value ? word | bit_of(index) : word & ~bit_of(index);
  x_hash_table_insert(vector->words, word_key(index), reinterpret_cast<void *>(word));
  if (value && index >= vector->size) vector->size = index + 1;
}

uint64_t x_bit_vector_size(const x_bit_vector *vector) { return vector->size; }

void x_bit_vector_free(x_bit_vector *vector) {
  if (!vector || vector->heap) return;
  x_hash_table_free(vector->words);
  x_mem_dealloc_size(sizeof(x_bit_vector), vector);
}
