/*
 * Links nodes that come from the queue's pool or, without one, from the allocator's size buckets.
 * The pool pointer set at creation decides this for the queue's whole life, so nodes are released
 * the way they were taken.
 */
#include "toolkit/queue.h"

#include <cstddef>

#include "toolkit/allocator.h"

namespace {

constexpr int kNodeClass = x_mem_class_of_size(sizeof(x_queue_node));

void free_node(x_queue *queue, x_queue_node *node) {
  if (queue->pool) {
    x_pool_give(queue->pool, node);
  } else {
    x_mem_dealloc_bucket(kNodeClass, node);
  }
}

}  // namespace

x_queue *x_queue_new_(x_heap *heap, x_pool *pool) {
  x_queue *queue;
  if (heap) {
    queue = static_cast<x_queue *>(x_heap_calloc(heap, sizeof(x_queue)));
    if (!queue) return nullptr;
    if (!pool) pool = x_queue_pool_new_(heap);
    if (!pool) return nullptr;
  } else {
    queue = static_cast<x_queue *>(x_mem_alloc0_size(sizeof(x_queue)));
    // Bit 0 tells x_queue_free to release the record; arena records keep it clear.
    queue->count_and_owned = 1;
  }
  queue->pool = pool;
  return queue;
}

x_queue_node *x_queue_add_head(x_queue *queue, void *value) {
  x_queue_node *node = static_cast<x_queue_node *>(queue->pool ? x_pool_take(queue->pool)
                                                               : x_mem_alloc_bucket(kNodeClass));
  if (!node) return nullptr;
  node->value = value;
  node->prev = nullptr;
  node->next = queue->head;
  if (queue->head) {
    queue->head->prev = node;
  } else {
    queue->tail = node;
  }
  queue->head = node;
  // Steps of 2 leave bit 0 alone: an owned queue with three nodes holds 7, and 7 >> 1 is 3.
  queue->count_and_owned += 2;
  return node;
}

void x_queue_remove(x_queue *queue, x_queue_node *node) {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    queue->head = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    queue->tail = node->prev;
  }
  queue->count_and_owned -= 2;
  free_node(queue, node);
}

void *x_queue_remove_tail(x_queue *queue) {
  x_queue_node *tail = queue->tail;
  if (!tail) return nullptr;
  // Read first, because removal releases the node.
  void *value = tail->value;
  x_queue_remove(queue, tail);
  return value;
}

uint32_t x_queue_size(const x_queue *queue) { return queue->count_and_owned >> 1; }

void x_queue_free(x_queue *queue) {
  if (!queue) return;
  if (queue->pool) {
    for (x_queue_node *node = queue->head; node;) {
      // Giving a node back overwrites its first word, which is next, so the link is saved
      // beforehand.
      x_queue_node *next = node->next;
      x_pool_give(queue->pool, node);
      node = next;
    }
  } else {
    x_mem_dealloc_chain(sizeof(x_queue_node), queue->head, offsetof(x_queue_node, next));
  }
  queue->head = queue->tail = nullptr;
  // Drops the count but keeps the ownership bit for the test below; an arena record stays behind
  // as an empty queue.
  queue->count_and_owned &= 1;
  if (queue->count_and_owned & 1) x_mem_dealloc_size(sizeof(x_queue), queue);
}
