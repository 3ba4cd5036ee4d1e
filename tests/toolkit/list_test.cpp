/*
 * Checks the singly linked list, the queue, the sparse bit vector and the circular intrusive list.
 * List calls that may change the first cell return the new head, which the caller must store. List
 * cells come from the pool passed last, so a list is changed and freed with the pool it was built
 * with, null included. The arena tests free the arena last, since the containers live in it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/bit_vector.h"
#include "toolkit/link.h"
#include "toolkit/list.h"
#include "toolkit/queue.h"

namespace {

void *v(uintptr_t k) { return reinterpret_cast<void *>(k); }

// Copies the data out in list order, so one comparison checks both contents and links; a null list
// gives an empty vector.
std::vector<uintptr_t> values(x_list *l) {
  std::vector<uintptr_t> out;
  for (; l; l = l->next) out.push_back(reinterpret_cast<uintptr_t>(l->data));
  return out;
}

}  // namespace

TEST(List, BuildAndWalk) {
  x_list *l = nullptr;
  l = x_list_append_(l, v(2), nullptr);
  l = x_list_prepend_(l, v(1), nullptr);
  l = x_list_append_(l, v(3), nullptr);
  EXPECT_EQ(values(l), (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(x_list_length(l), 3);
  EXPECT_EQ(x_list_length(nullptr), 0);
  EXPECT_EQ(x_list_nth(l, 2), v(3));
  // Past the end the answer is null, which can't be told from a cell that holds null.
  EXPECT_EQ(x_list_nth(l, 3), nullptr);
  // A negative count acts like 0 and returns the list itself.
  EXPECT_EQ(x_list_nthcdr(l, -1), l);
  EXPECT_EQ(x_list_nthcdr(l, 0), l);
  EXPECT_EQ(x_list_nthcdr(l, 3), nullptr);
  EXPECT_EQ(x_list_nthcdr(l, 9), nullptr);
  // Find returns the cell, not its data.
  EXPECT_EQ(x_list_find(l, v(2)), l->next);
  EXPECT_EQ(x_list_find(l, v(9)), nullptr);
  uintptr_t sum = 0;
  x_list_foreach(
      l, [](void *d, void *ctx) { *static_cast<uintptr_t *>(ctx) += reinterpret_cast<uintptr_t>(d); }, &sum);
  EXPECT_EQ(sum, 6u);
  x_list_free_(l, nullptr);
}

TEST(List, CopyReverseConcat) {
  x_list *l = nullptr;
  // Prepending 4 down to 1 leaves the list as 1, 2, 3, 4.
  for (uintptr_t i = 4; i > 0; --i) l = x_list_prepend_(l, v(i), nullptr);
  x_list *copy = x_list_copy_(l, nullptr);
  x_list *rev = x_list_copy_reverse_(l, nullptr);
  EXPECT_EQ(values(copy), (std::vector<uintptr_t>{1, 2, 3, 4}));
  EXPECT_EQ(values(rev), (std::vector<uintptr_t>{4, 3, 2, 1}));
  l = x_list_reverse(l);
  EXPECT_EQ(values(l), (std::vector<uintptr_t>{4, 3, 2, 1}));
  EXPECT_EQ(x_list_reverse(nullptr), nullptr);
  // Concat links copy's cells behind those of l, so both owns all eight and freeing it covers l
  // and copy; freeing either again would be a double free.
  x_list *both = x_list_concat(l, copy);
  EXPECT_EQ(x_list_length(both), 8);
  EXPECT_EQ(x_list_concat(nullptr, rev), rev);
  x_list_free_(both, nullptr);
  x_list_free_(rev, nullptr);
}

TEST(List, RemoveEveryCellOfAValue) {
  x_heap *h = x_heap_new(0);
  x_pool *pool = x_list_pool_new_(h);
  x_list *l = nullptr;
  // The value 7 sits at the head, in the middle and at the tail, so removal must also move the
  // head.
  for (uintptr_t x : {7, 1, 7, 2, 7}) l = x_list_append_(l, v(x), pool);
  l = x_list_remove_(l, v(7), pool);
  EXPECT_EQ(values(l), (std::vector<uintptr_t>{1, 2}));
  l = x_list_remove_(l, v(9), pool);
  EXPECT_EQ(values(l), (std::vector<uintptr_t>{1, 2}));
  l = x_list_remove_head_(l, pool);
  EXPECT_EQ(values(l), (std::vector<uintptr_t>{2}));
  EXPECT_EQ(x_list_remove_head_(nullptr, pool), nullptr);
  // Freed cells are reused from the pool.
  void *freed = l;
  x_list_free_1_(l, pool);
  // The pool hands out the cell given back last, so the new cell has the freed address.
  EXPECT_EQ(x_list_prepend_(nullptr, v(3), pool), freed);
  x_heap_free(h);
}

TEST(Queue, FirstInFirstOut) {
  x_queue *q = x_queue_new_(nullptr, nullptr);
  EXPECT_EQ(x_queue_remove_tail(q), nullptr);
  // Nodes enter at the head and leave at the tail, so 1, the oldest, comes out first.
  for (uintptr_t i = 1; i <= 5; ++i) x_queue_add_head(q, v(i));
  EXPECT_EQ(x_queue_size(q), 5u);
  EXPECT_EQ(x_queue_remove_tail(q), v(1));
  EXPECT_EQ(x_queue_remove_tail(q), v(2));
  EXPECT_EQ(x_queue_size(q), 3u);
  x_queue_free(q);
}

TEST(Queue, RemovingNodesFixesHeadAndTail) {
  x_heap *h = x_heap_new(0);
  x_queue *q = x_queue_new_(h, nullptr);
  // Given an arena but no pool, the queue makes a pool for its nodes.
  ASSERT_NE(q->pool, nullptr);
  x_queue_node *only = x_queue_add_head(q, v(1));
  EXPECT_EQ(q->head, only);
  EXPECT_EQ(q->tail, only);
  x_queue_remove(q, only);
  EXPECT_EQ(q->head, nullptr);
  EXPECT_EQ(q->tail, nullptr);
  EXPECT_EQ(x_queue_size(q), 0u);
  x_queue_node *a = x_queue_add_head(q, v(1));
  x_queue_node *b = x_queue_add_head(q, v(2));
  x_queue_node *c = x_queue_add_head(q, v(3));
  // From head to tail the order is c, b, a, with next leading to the tail, so removing b must join
  // c and a in both directions.
  x_queue_remove(q, b);
  EXPECT_EQ(a->prev, c);
  EXPECT_EQ(c->next, a);
  x_queue_remove(q, c);
  EXPECT_EQ(q->head, a);
  x_queue_free(q);
  x_heap_free(h);
}

TEST(BitVector, SparseBits) {
  x_bit_vector *bv = x_bit_vector_new_(nullptr);
  EXPECT_EQ(x_bit_vector_size(bv), 0u);
  EXPECT_FALSE(x_bit_vector_ref(bv, 0));
  x_bit_vector_set(bv, 1000, true);
  EXPECT_EQ(x_bit_vector_size(bv), 1001u);
  ASSERT_NE(bv->words, nullptr);
  EXPECT_EQ(x_hash_table_size(bv->words), 1u);
  // Bits are kept in 64-bit words in a hash table, keyed by word index, with the word itself as
  // the value: 1000 / 64 = 15, and 1000 - 15 * 64 = 40 is the bit.
  EXPECT_EQ(x_hash_table_lookup(bv->words, v(15), nullptr), v(uintptr_t(1) << (1000 & 63)));
  EXPECT_TRUE(x_bit_vector_ref(bv, 1000));
  EXPECT_FALSE(x_bit_vector_ref(bv, 999));
  // Clearing a bit past the end neither raises the size nor adds a word.
  x_bit_vector_set(bv, 5000, false);
  EXPECT_EQ(x_bit_vector_size(bv), 1001u);
  EXPECT_EQ(x_hash_table_size(bv->words), 1u);
  x_bit_vector_set(bv, 1000, false);
  EXPECT_FALSE(x_bit_vector_ref(bv, 1000));
  // The size is one more than the highest bit ever set, and clearing that bit does not lower it.
  EXPECT_EQ(x_bit_vector_size(bv), 1001u);
  x_bit_vector_free(bv);
}

TEST(BitVector, InAnArena) {
  x_heap *h = x_heap_new(0);
  x_bit_vector *bv = x_bit_vector_new_(h);
  // Bits 0 to 498 span words 0 to 7. Word 0 has a null pointer as its key, which the table must
  // accept.
  for (uint64_t i = 0; i < 500; i += 3) x_bit_vector_set(bv, i, true);
  for (uint64_t i = 0; i < 500; ++i) ASSERT_EQ(x_bit_vector_ref(bv, i), i % 3 == 0) << i;
  x_bit_vector_free(bv);  // left to the arena
  x_heap_free(h);
}

TEST(Link, IntrusiveCircularList) {
  x_link head, a, b;
  // A link must be initialised before use: it then points to itself, which is what empty and
  // unlinked mean.
  x_link_init(&head);
  x_link_init(&a);
  x_link_init(&b);
  EXPECT_TRUE(x_link_is_empty(&head));
  EXPECT_FALSE(x_link_is_linked(&a));
  x_link_insert_after(&head, &a);
  // In a circle, the place before the head is the tail, so this appends.
  x_link_insert_before(&head, &b);
  EXPECT_EQ(head.next, &a);
  EXPECT_EQ(head.prev, &b);
  EXPECT_EQ(a.next, &b);
  x_link_remove(&a);
  // Removal points the link back at itself, so it reads as unlinked and can be inserted again.
  EXPECT_EQ(a.next, &a);
  EXPECT_EQ(head.next, &b);
  x_link_remove(&b);
  EXPECT_TRUE(x_link_is_empty(&head));
}
