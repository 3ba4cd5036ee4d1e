// x_queue: a doubly linked queue with O(1) insertion at the head and
// removal at the tail or of any node. Used first in, first out: add at the
// head, remove at the tail.
#pragma once

#include <cstdint>

#include "toolkit/heap.h"
#include "toolkit/pool.h"

struct x_queue_node {
  x_queue_node *next;  // towards the tail
  x_queue_node *prev;  // towards the head
  void *value;
};

struct x_queue_struct {
  x_queue_node *head;
  x_queue_node *tail;
  x_pool *pool;
  uint32_t count_and_owned;  // node count << 1, bit 0: record from the allocator
};
typedef struct x_queue_struct x_queue;

// An empty queue; in an arena the record comes from the arena (with a node
// pool made there when none is given), else from the allocator.
x_queue *x_queue_new_(x_heap *heap, x_pool *pool);
// A new node at the head; returns it (null when memory is short).
x_queue_node *x_queue_add_head(x_queue *queue, void *value);
// Unlinks and frees the node.
void x_queue_remove(x_queue *queue, x_queue_node *node);
// Removes the tail node and returns its value; 0 when empty.
void *x_queue_remove_tail(x_queue *queue);
uint32_t x_queue_size(const x_queue *queue);
void x_queue_free(x_queue *queue);
