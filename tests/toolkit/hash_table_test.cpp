/*
 * Pins down the hash and compare functions, then what the table does with keys and values on
 * insert, replace, remove, clear and free. Integers cast to pointers serve as keys and values in
 * many tests, so nothing needs allocating for them. The two release callbacks append the pointers
 * a table lets go of to global vectors, which the fixture empties first, and the tests compare
 * those logs with the expected pointers. Several tests also read flags, mask and pool directly, so
 * they depend on the table's layout as well as on its calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "toolkit/hash_table.h"

namespace {

// The result must never be dereferenced. It suits the integer hash or the default one, but not
// x_string_hash, which reads the bytes behind its argument.
void *key(uintptr_t k) { return reinterpret_cast<void *>(k); }

// The logs are global because the release callbacks receive only the pointer, with no context
// argument.
std::vector<void *> g_released_keys;
std::vector<void *> g_released_values;
void release_key(void *k) { g_released_keys.push_back(k); }
void release_value(void *v) { g_released_values.push_back(v); }

// Tests that count releases need this fixture: without the clearing, entries logged by an earlier
// test in the same process would be counted too.
class HashTableRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released_keys.clear();
    g_released_values.clear();
  }
};

}  // namespace

TEST(HashFunctions, PointerHashIsTheIntegerMix) {
  // Reference values of the eight-step mix.
  auto mix = [](uint64_t k) {
    // Adding the complement moves 0 off zero: k = 0 becomes 2^64 - 1 here. The arithmetic is
    // unsigned, so overflow simply wraps.
    k += ~(k << 32);
    k ^= k >> 22;
    k += ~(k << 13);
    k ^= k >> 8;
    k *= 9;
    k ^= k >> 15;
    k += ~(k << 27);
    k ^= k >> 31;
    return k;
  };
  // The first key is a null pointer and the last has all bits set, so neither hash may read
  // through its argument.
  for (uint64_t k : {0ull, 1ull, 0xdeadbeefull, 0xffffffffffffffffull}) {
    EXPECT_EQ(x_pointer_hash(key(k)), mix(k));
    EXPECT_EQ(x_int_hash(key(k)), mix(k));
  }
  // Zero means equal. Any use of the result as an ordering would be wrong: 3 against 4 gives 1,
  // not a negative number.
  EXPECT_EQ(x_pointer_compare(key(3), key(3)), 0);
  EXPECT_EQ(x_pointer_compare(key(3), key(4)), 1);
}

TEST(HashFunctions, StringHashTakesBytesAsSigned) {
  // Each step multiplies by 33 and adds the byte, starting from 0: (97 * 33 + 98) * 33 + 99 =
  // 108966.
  EXPECT_EQ(x_string_hash("abc"), 108966u);
  EXPECT_EQ(x_string_hash(""), 0u);
  // The byte 0xE9 is 233 unsigned but -23 signed, and the sign is carried through all 64 bits.
  EXPECT_EQ(x_string_hash("\xE9"), uint64_t(-23));
  EXPECT_EQ(x_string_compare("abc", "abc"), 0);
  EXPECT_NE(x_string_compare("abc", "abd"), 0);
}

TEST_F(HashTableRelease, InsertKeepsTheFirstKeyReplaceTakesTheNew) {
  x_hash_table *t = x_hash_table_new_(x_string_hash, x_string_compare, release_key, release_value, nullptr, nullptr);
  // Equal text in two buffers: the keys compare equal, while their addresses show which one the
  // table holds.
  std::string k1 = "name", k2 = "name";
  EXPECT_TRUE(x_hash_table_insert(t, k1.c_str(), key(1)));
  EXPECT_FALSE(x_hash_table_insert(t, k2.c_str(), key(2)));
  void *stored = nullptr;
  EXPECT_EQ(x_hash_table_lookup(t, "name", &stored), key(2));
  EXPECT_EQ(stored, k1.c_str());
  // On a duplicate, insert releases the key passed in and the old value, and keeps the stored key
  // k1.
  EXPECT_EQ(g_released_keys, std::vector<void *>{(void *)k2.c_str()});
  EXPECT_EQ(g_released_values, std::vector<void *>{key(1)});
  // Replace releases the stored key k1 instead. k2 can be passed again after its release only
  // because release_key just logs it.
  EXPECT_FALSE(x_hash_table_replace(t, k2.c_str(), key(3)));
  EXPECT_EQ(x_hash_table_lookup(t, "name", &stored), key(3));
  EXPECT_EQ(stored, k2.c_str());
  EXPECT_EQ(g_released_keys.back(), k1.c_str());
  EXPECT_EQ(g_released_values.back(), key(2));
  EXPECT_EQ(x_hash_table_size(t), 1u);
  x_hash_table_free(t);
}

TEST(HashTable, GrowsOnThe65thInsertion) {
  x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // 2^4 = 16 buckets at up to 4 entries each hold 64 entries, so the 65th insertion doubles them
  // and the mask goes from 15 to 31.
  EXPECT_EQ(t->log2_buckets, 4u);
  EXPECT_TRUE(t->flags & kXHashTableIdentityKeys);
  for (uintptr_t i = 1; i <= 64; ++i) x_hash_table_insert(t, key(i), key(i * 10));
  EXPECT_EQ(t->mask, 15u);
  x_hash_table_insert(t, key(65), key(650));
  EXPECT_EQ(t->mask, 31u);
  // Keys 1 to 65 are already present, so they only get their value again and the size ends at
  // 2000, not 2065.
  for (uintptr_t i = 1; i <= 2000; ++i) x_hash_table_insert(t, key(i), key(i * 10));
  EXPECT_EQ(x_hash_table_size(t), 2000u);
  for (uintptr_t i = 1; i <= 2000; ++i) ASSERT_EQ(x_hash_table_lookup(t, key(i), nullptr), key(i * 10));
  // With 2000 entries this asks for at least 500 buckets.
  EXPECT_LE(x_hash_table_size(t), uint64_t(4) * (t->mask + 1));
  x_hash_table_free(t);
}

TEST_F(HashTableRelease, RemovingAnAbsentKeyReleasesNothing) {
  x_hash_table *t = x_hash_table_new_(x_int_hash, x_int_compare, release_key, release_value, nullptr, nullptr);
  x_hash_table_insert(t, key(5), key(50));
  EXPECT_EQ(x_hash_table_remove(t, key(6)), nullptr);
  EXPECT_TRUE(g_released_keys.empty());
  // The value is returned although release_value has already been called on it, so with a callback
  // that frees, the result is good only as a sign of success.
  EXPECT_EQ(x_hash_table_remove(t, key(5)), key(50));
  EXPECT_EQ(g_released_keys, std::vector<void *>{key(5)});
  EXPECT_EQ(g_released_values, std::vector<void *>{key(50)});
  EXPECT_EQ(x_hash_table_size(t), 0u);
  // Starts non-null so that the check below proves a failed lookup writes null.
  void *stored = key(99);
  EXPECT_EQ(x_hash_table_lookup(t, key(5), &stored), nullptr);
  EXPECT_EQ(stored, nullptr);
  x_hash_table_free(t);
}

TEST_F(HashTableRelease, RemovePtrMatchesTheVeryPointer) {
  x_hash_table *t = x_hash_table_new_(x_string_hash, x_string_compare, nullptr, release_value, nullptr, nullptr);
  std::string a = "k", b = "k";
  x_hash_table_insert(t, a.c_str(), key(1));
  // The text of b equals the stored key, so x_hash_table_remove would find it; this call wants the
  // same address.
  EXPECT_EQ(x_hash_table_remove_ptr(t, b.c_str()), nullptr);
  EXPECT_EQ(x_hash_table_size(t), 1u);
  EXPECT_EQ(x_hash_table_remove_ptr(t, a.c_str()), key(1));
  EXPECT_EQ(x_hash_table_size(t), 0u);
  x_hash_table_free(t);
}

TEST_F(HashTableRelease, RemoveIfRemoveAllAndIteration) {
  x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, release_value, nullptr, nullptr);
  for (uintptr_t i = 1; i <= 100; ++i) x_hash_table_insert(t, key(i), key(i));
  // Drops the odd keys 1 to 99, which leaves 50 of the 100 entries.
  x_hash_table_remove_if(
      t, [](void *k, void *, void *) { return (reinterpret_cast<uintptr_t>(k) & 1) != 0; }, nullptr);
  EXPECT_EQ(x_hash_table_size(t), 50u);
  EXPECT_EQ(g_released_values.size(), 50u);
  // foreach, copy and the key list agree; the list is in reverse order.
  std::vector<void *> seen;
  x_hash_table_foreach(
      t, [](void *k, void *, void *ctx) { static_cast<std::vector<void *> *>(ctx)->push_back(k); }, &seen);
  ASSERT_EQ(seen.size(), 50u);
  // The copy takes no length, so the caller must provide two slots per entry: key at 2 * i, value
  // at 2 * i + 1.
  std::vector<void *> pairs(100);
  x_hash_table_copy_keys_and_values(t, pairs.data());
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(pairs[2 * i], seen[i]);
    EXPECT_EQ(pairs[2 * i + 1], seen[i]);
  }
  x_list *keys = x_hash_table_keys_(t);
  x_list *values = x_hash_table_values_(t, nullptr);
  size_t i = 50;
  for (x_list *c = keys; c; c = c->next) EXPECT_EQ(c->data, seen[--i]);
  EXPECT_EQ(x_list_length(values), 50);
  // Only the list cells are freed; the keys and values still belong to the table.
  x_list_free_(keys, nullptr);
  x_list_free_(values, nullptr);
  const uint32_t mask = t->mask;
  x_hash_table_remove_all(t);
  EXPECT_EQ(x_hash_table_size(t), 0u);
  // Clearing keeps the bucket array at its grown size, and the table stays usable.
  EXPECT_EQ(t->mask, mask);
  EXPECT_EQ(g_released_values.size(), 100u);
  x_hash_table_insert(t, key(7), key(7));
  EXPECT_EQ(x_hash_table_lookup(t, key(7), nullptr), key(7));
  x_hash_table_free(t);
  EXPECT_EQ(g_released_values.size(), 101u);
}

TEST_F(HashTableRelease, TableInAnArenaMakesItsOwnPool) {
  x_heap *h = x_heap_new(0);
  x_hash_table *t = x_hash_table_new_(x_string_hash, x_string_compare, release_key, nullptr, h, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->flags & kXHashTableOwnsPool);
  EXPECT_EQ(t->pool->item_size, 32u);
  EXPECT_EQ(t->flags & kXHashTableIdentityKeys, 0u);
  // All names are added before the first insertion: a later push_back could move the strings and
  // leave the table with dangling c_str() keys.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i));
  for (auto &n : names) x_hash_table_insert(t, n.c_str(), (void *)n.c_str());
  EXPECT_EQ(x_hash_table_lookup(t, "n123", nullptr), names[123].c_str());
  x_hash_table_free(t);  // only releases
  EXPECT_EQ(g_released_keys.size(), 300u);
  x_heap_free(h);
}

TEST(HashTable, WrongPoolItemSizeIsRefused) {
  // Table entries take 32 bytes, so a pool of 16-byte items cannot hold them.
  x_pool *p = x_pool_new_(16, nullptr);
  EXPECT_EQ(x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, p), nullptr);
  x_pool_free(p);
  // A caller's pool of 32-byte items gets its entries back at free.
  p = x_hash_table_pool_new_(nullptr);
  x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, p);
  ASSERT_NE(t, nullptr);
  for (uintptr_t i = 0; i < 10; ++i) x_hash_table_insert(t, key(i), key(i));
  EXPECT_EQ(x_hash_table_lookup(t, key(0), nullptr), key(0));  // a null key is ordinary
  x_hash_table_free(t);
  // The first word of a free item points to the next one. Ten entries fit one chunk, so after the
  // free the list must hold every item of that chunk.
  int free_items = 0;
  for (void *item = p->free_list; item; item = *static_cast<void **>(item)) ++free_items;
  EXPECT_EQ(free_items, int(p->per_chunk));
  x_pool_free(p);
}
