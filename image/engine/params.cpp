/*
 * Keeps option pairs in order, first in the list's inline buffer and then in a heap array that
 * doubles when full. Adding does not look for duplicate keys.
 */
#include "image/engine/params.h"

#include <cstdlib>
#include <cstring>

void fe_params_init(fe_params_struct *list) {
  // Points into the struct itself, so a plain copy of the struct would still refer to the
  // original's buffer.
  list->params = list->buffer;
  list->n_params = 0;
  list->n_allocated_params = FE_PARAMS_INLINE;
}

void fe_params_free(fe_params_struct *list) {
  if (list->params != list->buffer) std::free(list->params);
  // Back to the inline state, so the list can be filled again and a second free does nothing.
  list->params = list->buffer;
  list->n_params = 0;
  list->n_allocated_params = FE_PARAMS_INLINE;
}

namespace {

bool grow(fe_params_struct *list) {
  // Keeps the doubled count within int32_t.
  if (list->n_params > INT32_MAX / 2) return false;
  size_t count = static_cast<size_t>(list->n_params) * 2;
  if (count == 0) count = FE_PARAMS_INLINE;
  fe_param_struct *entries;
  // The inline buffer is not a heap block and cannot be reallocated; its 30 entries are copied
  // into a new array of 60.
  if (list->params == list->buffer) {
    entries = static_cast<fe_param_struct *>(std::malloc(count * sizeof(fe_param_struct)));
    if (entries == nullptr) return false;
    std::memcpy(entries, list->buffer, static_cast<size_t>(list->n_params) * sizeof(fe_param_struct));
  } else {
    entries = static_cast<fe_param_struct *>(std::realloc(list->params, count * sizeof(fe_param_struct)));
    // The old array is still in place, so the list stays usable.
    if (entries == nullptr) return false;
  }
  list->params = entries;
  list->n_allocated_params = static_cast<int32_t>(count);
  return true;
}

}  // namespace

void fe_params_add(fe_params_struct *list, MRString *key, MRObject *value) {
  if (list->n_params >= list->n_allocated_params && !grow(list)) return;
  list->params[list->n_params].key = key;
  list->params[list->n_params].value = value;
  list->n_params++;
}

void fe_params_add_params(fe_params_struct *list, const fe_params_struct *other) {
  if (other == nullptr) return;
  // Read the count first: appending a list to itself copies its entries once.
  int32_t n = other->n_params;
  // Reads other->params afresh for each entry, since growing may move the array when both lists
  // are the same.
  for (int32_t i = 0; i < n; i++) fe_params_add(list, other->params[i].key, other->params[i].value);
}
