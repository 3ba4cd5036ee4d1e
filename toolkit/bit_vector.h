// x_bit_vector: a sparse, growable bit set kept as 64-bit words in a hash
// table from word index to word.
#pragma once

#include <cstdint>

#include "toolkit/hash_table.h"
#include "toolkit/heap.h"

struct x_bit_vector_struct {
  x_heap *heap;
  uint64_t size;         // one more than the highest index ever set
  x_hash_table *words;   // made on the first set
};
typedef struct x_bit_vector_struct x_bit_vector;

x_bit_vector *x_bit_vector_new_(x_heap *heap);
// The bit; 0 at or beyond the size.
bool x_bit_vector_ref(const x_bit_vector *vector, uint64_t index);
// Sets (value true) or clears the bit; clearing at or beyond the size does
// nothing; setting grows the size to index + 1 when needed.
void x_bit_vector_set(x_bit_vector *vector, uint64_t index, bool value);
uint64_t x_bit_vector_size(const x_bit_vector *vector);
// Frees a vector made without an arena.
void x_bit_vector_free(x_bit_vector *vector);
