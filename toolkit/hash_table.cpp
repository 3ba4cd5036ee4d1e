/*
 * Stores entries in chains hung from a power-of-two array of buckets, picked by the low bits of
 * the hash. Searches for insertion and removal work on the link that points at an entry, so an
 * entry can be taken out without knowing its predecessor. The full hash is kept in the entry,
 * which spares compare calls and lets the array grow without hashing keys again. The table owns
 * keys and values as far as release functions are given; its memory comes from the allocator or
 * from an arena.
 */
#include "toolkit/hash_table.h"

#include <cstring>

#include "toolkit/allocator.h"

namespace {

constexpr uint32_t kInitialLog2 = 4;
// The last growth, from this size, gives 2^31 buckets, so mask stays below the largest uint32_t
// and the "b <= table->mask" loops can end.
constexpr uint32_t kMaxLog2 = 30;
constexpr int kEntryClass = x_mem_class_of_size(sizeof(x_hash_entry));
static_assert(sizeof(x_hash_entry) == 32);

inline uint64_t wang_mix(uint64_t k) {
  k = k + ~(k << 32);
  k = k ^ (k >> 22);
  k = k + ~(k << 13);
  k = k ^ (k >> 8);
  k = k * 9;
  k = k ^ (k >> 15);
  k = k + ~(k << 27);
  k = k ^ (k >> 31);
  return k;
}

inline uint64_t hash_of(const x_hash_table *table, const void *key) {
  // x_hash_table_new_ turns a null or x_int_hash function into x_pointer_hash, so this test
  // catches those too and saves the indirect call.
  if (table->hash == x_pointer_hash) return wang_mix(reinterpret_cast<uintptr_t>(key));
  return table->hash(key);
}

// Calls f(entry) for every entry: buckets in index order, each chain from
// its head. f must not unlink the entry.
template <typename F>
inline void each_entry(const x_hash_table *table, F f) {
  for (uint32_t b = 0; b <= table->mask; ++b) {
    for (x_hash_entry *entry = table->buckets[b]; entry; entry = entry->next) f(entry);
  }
}

inline bool is_identity(const x_hash_table *table) { return table->flags & kXHashTableIdentityKeys; }

// The link that points at the entry matching the key (identity tables:
// the very pointer), or at the end of its chain.
x_hash_entry **find_link(const x_hash_table *table, const void *key, uint64_t hash) {
  x_hash_entry **link = &table->buckets[hash & table->mask];
  if (is_identity(table)) {
    while (*link && (*link)->key != key) link = &(*link)->next;
  } else {
    // The stored hash is tested first, so compare runs only on a full 64-bit match; keys that
    // compare equal must therefore hash alike.
    while (*link && ((*link)->hash != hash || table->compare((*link)->key, key) != 0)) {
      link = &(*link)->next;
    }
  }
  return link;
}

size_t bucket_bytes(uint32_t log2) { return sizeof(x_hash_entry *) << log2; }

x_hash_entry **new_buckets(x_heap *heap, uint32_t log2) {
  const size_t bytes = bucket_bytes(log2);
  return static_cast<x_hash_entry **>(heap ? x_heap_calloc(heap, bytes) : x_mem_alloc0_size(bytes));
}

// Doubles the buckets and relinks the same entries, whose addresses stay valid. A hash of 0x13
// sits in bucket 3 of 16 and moves to bucket 19 of 32.
void grow(x_hash_table *table) {
  const uint32_t log2 = table->log2_buckets + 1;
  x_hash_entry **buckets = new_buckets(table->heap, log2);
  if (!buckets) return;  // stays valid, only slower
  const uint32_t mask = (uint32_t(1) << log2) - 1;
  for (uint32_t b = 0; b <= table->mask; ++b) {
    x_hash_entry *entry = table->buckets[b];
    while (entry) {
      x_hash_entry *next = entry->next;
      x_hash_entry **head = &buckets[entry->hash & mask];
      entry->next = *head;
      *head = entry;
      entry = next;
    }
  }
  if (!table->heap) x_mem_dealloc_size(bucket_bytes(table->log2_buckets), table->buckets);
  table->buckets = buckets;
  table->log2_buckets = log2;
  table->mask = mask;
}

x_hash_entry *new_entry(x_hash_table *table) {
  return static_cast<x_hash_entry *>(table->pool ? x_pool_take(table->pool) : x_mem_alloc_bucket(kEntryClass));
}

void free_entry(x_hash_table *table, x_hash_entry *entry) {
  if (table->pool) {
    x_pool_give(table->pool, entry);
  } else {
    x_mem_dealloc_bucket(kEntryClass, entry);
  }
}

inline void release(x_release_function function, void *item) {
  if (function) function(item);
}

// For a key already present, insert releases the key passed in, while replace releases the stored
// one and keeps the new. Either way the old value is released.
bool store(x_hash_table *table, const void *key, void *value, bool replace_key) {
  const uint64_t hash = hash_of(table, key);
  if (x_hash_entry *entry = *find_link(table, key, hash)) {
    if (replace_key) {
      release(table->key_release, entry->key);
      entry->key = const_cast<void *>(key);
    } else {
      release(table->key_release, const_cast<void *>(key));
    }
    release(table->value_release, entry->value);
    entry->value = value;
    return false;
  }
  // Allows four entries a bucket on average: with 16 buckets, the 65th entry triggers growth to
  // 32.
  if (table->count + 1 > (uint64_t(4) << table->log2_buckets) && table->log2_buckets <= kMaxLog2) {
    grow(table);
  }
  x_hash_entry *entry = new_entry(table);
  if (!entry) return false;
  // Taken only after grow, which changes both the bucket array and the mask.
  x_hash_entry **head = &table->buckets[hash & table->mask];
  entry->next = *head;
  entry->hash = hash;
  entry->key = const_cast<void *>(key);
  entry->value = value;
  *head = entry;
  table->count++;
  return true;
}

// The entry leaves its chain before the release functions run. With a value_release the returned
// pointer has already been released, so the caller must not count on what it points to.
void *unlink_and_release(x_hash_table *table, x_hash_entry **link) {
  x_hash_entry *entry = *link;
  if (!entry) return nullptr;
  *link = entry->next;
  table->count--;
  void *value = entry->value;
  release(table->key_release, entry->key);
  release(table->value_release, value);
  free_entry(table, entry);
  return value;
}

// Releases every entry's key and value.
void release_all(x_hash_table *table) {
  if (!table->key_release && !table->value_release) return;
  each_entry(table, [table](x_hash_entry *entry) {
    release(table->key_release, entry->key);
    release(table->value_release, entry->value);
  });
}

// Returns every entry to the pool or the allocator and empties the buckets.
void free_entries(x_hash_table *table) {
  for (uint32_t b = 0; b <= table->mask; ++b) {
    x_hash_entry *entry = table->buckets[b];
    table->buckets[b] = nullptr;
    if (!table->pool) {
      // Hands over the whole chain in one call, telling where the next pointer lies within an
      // entry.
      x_mem_dealloc_chain(sizeof(x_hash_entry), entry, offsetof(x_hash_entry, next));
      continue;
    }
    while (entry) {
      x_hash_entry *next = entry->next;
      x_pool_give(table->pool, entry);
      entry = next;
    }
  }
  table->count = 0;
}

}  // namespace

uint64_t x_pointer_hash(const void *key) { return wang_mix(reinterpret_cast<uintptr_t>(key)); }
int x_pointer_compare(const void *a, const void *b) { return a == b ? 0 : 1; }
uint64_t x_int_hash(const void *key) { return x_pointer_hash(key); }
int x_int_compare(const void *a, const void *b) { return x_pointer_compare(a, b); }

uint64_t x_string_hash(const void *key) {
  uint64_t h = 0;
  // Bytes from 0x80 up count as negative, 0xff as -1. "ab" gives 97 * 33 + 98 = 3299.
  for (const signed char *c = static_cast<const signed char *>(key); *c; ++c) {
    h = h * 33 + uint64_t(int64_t(*c));
  }
  return h;
}

int x_string_compare(const void *a, const void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

x_hash_table *x_hash_table_new_(x_hash_function hash, x_compare_function compare,
                                x_release_function key_release, x_release_function value_release,
                                x_heap *heap, x_pool *pool) {
  if (pool && pool->item_size != sizeof(x_hash_entry)) return nullptr;
  if (!hash || hash == x_int_hash) hash = x_pointer_hash;
  if (!compare || compare == x_int_compare) compare = x_pointer_compare;
  // count and flags get no starting value below, so they rely on zeroed memory.
  x_hash_table *table = static_cast<x_hash_table *>(heap ? x_heap_calloc(heap, sizeof(x_hash_table))
                                                         : x_mem_alloc0_size(sizeof(x_hash_table)));
  if (!table) return nullptr;
  table->buckets = new_buckets(heap, kInitialLog2);
  if (!table->buckets) {
    if (!heap) x_mem_dealloc_size(sizeof(x_hash_table), table);
    return nullptr;
  }
  table->log2_buckets = kInitialLog2;
  table->mask = (uint32_t(1) << kInitialLog2) - 1;
  table->hash = hash;
  table->compare = compare;
  table->key_release = key_release;
  table->value_release = value_release;
  table->heap = heap;
  table->pool = pool;
  // The flag follows compare alone, so a custom hash with pointer comparison still gets identity
  // lookup.
  if (compare == x_pointer_compare) table->flags |= kXHashTableIdentityKeys;
  if (heap && !pool) {
    // Entries of an arena table come from the arena too, through a pool made here; the flag tells
    // x_hash_table_free that they need not be given back.
    table->pool = x_hash_table_pool_new_(heap);
    if (!table->pool) return nullptr;
    table->flags |= kXHashTableOwnsPool;
  }
  return table;
}

bool x_hash_table_insert(x_hash_table *table, const void *key, void *value) {
  return store(table, key, value, false);
}

bool x_hash_table_replace(x_hash_table *table, const void *key, void *value) {
  return store(table, key, value, true);
}

void *x_hash_table_lookup(const x_hash_table *table, const void *key, void **stored_key) {
  x_hash_entry *entry = *find_link(table, key, hash_of(table, key));
  if (stored_key) *stored_key = entry ? entry->key : nullptr;
  return entry ? entry->value : nullptr;
}

void *x_hash_table_remove(x_hash_table *table, const void *key) {
  if (is_identity(table)) return x_hash_table_remove_ptr(table, key);
  return unlink_and_release(table, find_link(table, key, hash_of(table, key)));
}

// Compares addresses even when the table has a compare function, so an equal key at another
// address is not removed. The key is still hashed, so its contents must give the same hash as when
// it was stored.
void *x_hash_table_remove_ptr(x_hash_table *table, const void *key) {
  x_hash_entry **link = &table->buckets[hash_of(table, key) & table->mask];
  while (*link && (*link)->key != key) link = &(*link)->next;
  return unlink_and_release(table, link);
}

void x_hash_table_remove_if(x_hash_table *table, bool (*predicate)(void *key, void *value, void *context),
                            void *context) {
  for (uint32_t b = 0; b <= table->mask; ++b) {
    x_hash_entry **link = &table->buckets[b];
    while (x_hash_entry *entry = *link) {
      if (predicate(entry->key, entry->value, context)) {
        // Removal makes link point at the following entry, so link stays put; moving on as well
        // would skip one.
        unlink_and_release(table, link);
      } else {
        link = &entry->next;
      }
    }
  }
}

// Releases first, as free_entries gives up the entries that hold the keys and values. The bucket
// array keeps its grown size for reuse.
void x_hash_table_remove_all(x_hash_table *table) {
  release_all(table);
  free_entries(table);
}

// function must not insert or remove entries: growth relinks the chains under the walk, and a
// removed entry's next can no longer be followed.
void x_hash_table_foreach(const x_hash_table *table, void (*function)(void *key, void *value, void *context),
                          void *context) {
  each_entry(table, [&](x_hash_entry *entry) { function(entry->key, entry->value, context); });
}

uint64_t x_hash_table_size(const x_hash_table *table) { return table->count; }

x_list *x_hash_table_keys_(const x_hash_table *table, x_pool *list_pool) {
  x_list *keys = nullptr;
  each_entry(table, [&](x_hash_entry *entry) { keys = x_list_prepend_(keys, entry->key, list_pool); });
  return keys;
}

x_list *x_hash_table_values_(const x_hash_table *table, x_pool *list_pool) {
  x_list *values = nullptr;
  each_entry(table, [&](x_hash_entry *entry) { values = x_list_prepend_(values, entry->value, list_pool); });
  return values;
}

void x_hash_table_copy_keys_and_values(const x_hash_table *table, void **pairs) {
  each_entry(table, [&](x_hash_entry *entry) {
    *pairs++ = entry->key;
    *pairs++ = entry->value;
  });
}

void x_hash_table_free(x_hash_table *table) {
  if (!table) return;
  release_all(table);
  // Entries of a pool the table made die with the arena; all others go back.
  if (!(table->flags & kXHashTableOwnsPool)) free_entries(table);
  // The buckets and the table itself stay with the arena. By now the release functions have run,
  // and a pool supplied by the caller has its entries back.
  if (table->heap) return;
  x_mem_dealloc_size(bucket_bytes(table->log2_buckets), table->buckets);
  x_mem_dealloc_size(sizeof(x_hash_table), table);
}
