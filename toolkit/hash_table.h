// x_hash_table: a chained hash table keyed by pointer-sized values with
// caller-supplied hash, compare and release functions. It lives in the
// small-object allocator or entirely inside an arena heap.
#pragma once

#include <cstdint>

#include "toolkit/heap.h"
#include "toolkit/list.h"
#include "toolkit/pool.h"

typedef uint64_t (*x_hash_function)(const void *key);
// 0 when the stored key and the probe key are equal.
typedef int (*x_compare_function)(const void *stored, const void *probe);
typedef void (*x_release_function)(void *item);

struct x_hash_entry {
  x_hash_entry *next;
  uint64_t hash;
  void *key;
  void *value;
};

enum : uint32_t {
  kXHashTableOwnsPool = 1,
  kXHashTableIdentityKeys = 2,
};

struct x_hash_table_struct {
  uint32_t log2_buckets;
  uint32_t mask;
  x_hash_entry **buckets;
  uint64_t count;
  x_hash_function hash;
  x_compare_function compare;
  x_release_function key_release;
  x_release_function value_release;
  x_heap *heap;
  x_pool *pool;
  uint32_t flags;
};
typedef struct x_hash_table_struct x_hash_table;

// Thomas Wang's 64-bit integer mix.
uint64_t x_pointer_hash(const void *key);
// 0 when the two values are identical, else 1.
int x_pointer_compare(const void *a, const void *b);
uint64_t x_int_hash(const void *key);
int x_int_compare(const void *a, const void *b);
// h = h × 33 + c over the bytes taken as signed 8-bit values.
uint64_t x_string_hash(const void *key);
int x_string_compare(const void *a, const void *b);

// A new table, or null (a pool whose items are not 32 bytes, or no memory).
// Null or x_int_* functions mean the pointer functions.
x_hash_table *x_hash_table_new_(x_hash_function hash, x_compare_function compare,
                                x_release_function key_release, x_release_function value_release,
                                x_heap *heap, x_pool *pool);
// True when a new entry was added; an existing entry keeps its key (the new
// key is released) and takes the new value (the old one is released).
bool x_hash_table_insert(x_hash_table *table, const void *key, void *value);
// As insert, but an existing entry takes the new key too.
bool x_hash_table_replace(x_hash_table *table, const void *key, void *value);
// The value, or 0; stored_key (when given) receives the stored key or 0.
void *x_hash_table_lookup(const x_hash_table *table, const void *key, void **stored_key);
// Unlinks the entry, releases key and value and returns the value; 0 when
// absent.
void *x_hash_table_remove(x_hash_table *table, const void *key);
// The same, for the entry whose stored key is that very pointer.
void *x_hash_table_remove_ptr(x_hash_table *table, const void *key);
void x_hash_table_remove_if(x_hash_table *table, bool (*predicate)(void *key, void *value, void *context),
                            void *context);
void x_hash_table_remove_all(x_hash_table *table);
void x_hash_table_foreach(const x_hash_table *table, void (*function)(void *key, void *value, void *context),
                          void *context);
uint64_t x_hash_table_size(const x_hash_table *table);
// New lists of all keys or values (reverse iteration order).
x_list *x_hash_table_keys_(const x_hash_table *table, x_pool *list_pool = nullptr);
x_list *x_hash_table_values_(const x_hash_table *table, x_pool *list_pool = nullptr);
// Writes every entry as a {key, value} pair into pairs (2 × size words).
void x_hash_table_copy_keys_and_values(const x_hash_table *table, void **pairs);
void x_hash_table_free(x_hash_table *table);
