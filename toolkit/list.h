// x_list: a singly linked list of pointer-sized values; the list is its
// first cell and the empty list is null. Functions that change the list
// return its new first cell. Cells come from the pool given (16-byte items)
// or, for a null pool, from the small-object allocator.
#pragma once

#include <cstdint>

#include "toolkit/pool.h"

struct x_list_struct {
  void *data;
  x_list_struct *next;
};
typedef struct x_list_struct x_list;

x_list *x_list_prepend_(x_list *list, void *data, x_pool *pool);
x_list *x_list_append_(x_list *list, void *data, x_pool *pool);
int32_t x_list_length(const x_list *list);
// The list after n cells; the list itself for n <= 0; null when shorter.
x_list *x_list_nthcdr(x_list *list, int n);
// The value of cell n, or 0.
void *x_list_nth(x_list *list, int n);
// The first cell holding that very value, or null.
x_list *x_list_find(x_list *list, const void *data);
void x_list_foreach(x_list *list, void (*function)(void *data, void *context), void *context);
// Reverses the cells in place.
x_list *x_list_reverse(x_list *list);
x_list *x_list_copy_reverse_(const x_list *list, x_pool *pool);
x_list *x_list_copy_(const x_list *list, x_pool *pool);
// The list with other hung after its last cell (no copy).
x_list *x_list_concat(x_list *list, x_list *other);
// Removes and frees every cell holding that very value.
x_list *x_list_remove_(x_list *list, const void *data, x_pool *pool);
// Frees the first cell and returns the rest.
x_list *x_list_remove_head_(x_list *list, x_pool *pool);
void x_list_free_1_(x_list *cell, x_pool *pool);
// Frees every cell (not the values).
void x_list_free_(x_list *list, x_pool *pool);
