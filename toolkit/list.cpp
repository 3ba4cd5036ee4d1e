/*
 * Builds, walks, edits and frees singly linked lists whose cells come from a pool or the
 * small-object allocator. A cell does not record its origin, so the pool passed when removing or
 * freeing must be the one it was made with, null included. Values are stored and compared as bare
 * pointers, and removing a cell leaves its value alone.
 */
#include "toolkit/list.h"

#include <cstddef>

#include "toolkit/allocator.h"

namespace {

constexpr int kCellClass = x_mem_class_of_size(sizeof(x_list));

x_list *new_cell(void *data, x_list *next, x_pool *pool) {
  x_list *cell = static_cast<x_list *>(pool ? x_pool_take(pool) : x_mem_alloc_bucket(kCellClass));
  if (!cell) return nullptr;
  cell->data = data;
  cell->next = next;
  return cell;
}

}  // namespace

// When no cell can be had the old list comes back unchanged, so comparing the result with the
// argument tells whether the value was added.
x_list *x_list_prepend_(x_list *list, void *data, x_pool *pool) {
  x_list *cell = new_cell(data, list, pool);
  return cell ? cell : list;
}

x_list *x_list_append_(x_list *list, void *data, x_pool *pool) {
  x_list *cell = new_cell(data, nullptr, pool);
  if (!cell) return list;
  if (!list) return cell;
  x_list *last = list;
  while (last->next) last = last->next;
  last->next = cell;
  return list;
}

int32_t x_list_length(const x_list *list) {
  int32_t n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

x_list *x_list_nthcdr(x_list *list, int n) {
  while (n-- > 0 && list) list = list->next;
  return list;
}

void *x_list_nth(x_list *list, int n) {
  if (n < 0) return nullptr;
  x_list *cell = x_list_nthcdr(list, n);
  return cell ? cell->data : nullptr;
}

x_list *x_list_find(x_list *list, const void *data) {
  for (; list; list = list->next) {
    if (list->data == data) return list;
  }
  return nullptr;
}

void x_list_foreach(x_list *list, void (*function)(void *data, void *context), void *context) {
  while (list) {
    // Read before the call, so that the function may free the current cell.
    x_list *next = list->next;
    function(list->data, context);
    list = next;
  }
}

x_list *x_list_reverse(x_list *list) {
  x_list *reversed = nullptr;
  while (list) {
    x_list *next = list->next;
    list->next = reversed;
    reversed = list;
    list = next;
  }
  return reversed;
}

x_list *x_list_copy_reverse_(const x_list *list, x_pool *pool) {
  x_list *copy = nullptr;
  for (; list; list = list->next) copy = x_list_prepend_(copy, list->data, pool);
  return copy;
}

x_list *x_list_copy_(const x_list *list, x_pool *pool) {
  // Prepending and then reversing visits each cell twice; appending would walk the growing copy
  // again for each value.
  return x_list_reverse(x_list_copy_reverse_(list, pool));
}

x_list *x_list_concat(x_list *list, x_list *other) {
  if (!list) return other;
  x_list *last = list;
  while (last->next) last = last->next;
  last->next = other;
  return list;
}

x_list *x_list_remove_(x_list *list, const void *data, x_pool *pool) {
  // link addresses the pointer that leads to the current cell, at first the local head, so
  // removing the first cell needs no special case. After a removal it stays put, because the cell
  // now behind it may match too.
  x_list **link = &list;
  while (x_list *cell = *link) {
    if (cell->data == data) {
      *link = cell->next;
      x_list_free_1_(cell, pool);
    } else {
      link = &cell->next;
    }
  }
  return list;
}

x_list *x_list_remove_head_(x_list *list, x_pool *pool) {
  if (!list) return nullptr;
  x_list *rest = list->next;
  x_list_free_1_(list, pool);
  return rest;
}

void x_list_free_1_(x_list *cell, x_pool *pool) {
  if (!cell) return;
  if (pool) {
    x_pool_give(pool, cell);
  } else {
    x_mem_dealloc_bucket(kCellClass, cell);
  }
}

void x_list_free_(x_list *list, x_pool *pool) {
  if (!pool) {
    x_mem_dealloc_chain(sizeof(x_list), list, offsetof(x_list, next));
    return;
  }
  while (list) {
    x_list *next = list->next;
    x_pool_give(pool, list);
    list = next;
  }
}
