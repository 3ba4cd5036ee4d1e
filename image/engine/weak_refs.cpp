#include "image/engine/object_internal.h"
#include "toolkit/allocator.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"

namespace {

// A weak reference: called with (data, object) when the object dies.
struct WeakRef {
  fe_weak_callback_fn callback;
  fe_object_struct *data;
};
constexpr int kWeakRefBucket = 1;  // 16-byte blocks
static_assert(sizeof(WeakRef) == (kWeakRefBucket + 1) * 8);

// From an object to the list of its weak references, most recent first;
// made on first use and guarded by the object mutex.
x_hash_table *g_weak_refs;

}  // namespace

fe_object_struct *fe_retain_weak(fe_object_struct *object, fe_weak_callback_fn callback,
                                 fe_object_struct *data) {
  if (object == nullptr) return nullptr;
  auto *ref = static_cast<WeakRef *>(x_mem_alloc_bucket(kWeakRefBucket));
  if (ref == nullptr) return object;
  ref->callback = callback;
  ref->data = data;
  std::lock_guard<std::mutex> lock(fe_object_mutex());
  if (g_weak_refs == nullptr) g_weak_refs = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  x_list *refs = g_weak_refs != nullptr ? static_cast<x_list *>(x_hash_table_lookup(g_weak_refs, object, nullptr))
                                        : nullptr;
  x_list *longer = g_weak_refs != nullptr ? x_list_prepend_(refs, ref, nullptr) : nullptr;
  if (longer == refs || longer == nullptr) {
    // No memory for the table or the list cell: nothing is registered.
    x_mem_dealloc_bucket(kWeakRefBucket, ref);
    return object;
  }
  x_hash_table_insert(g_weak_refs, object, longer);
  fe_atomic(object->type->weak_count).fetch_add(1);
  return object;
}

void fe_release_weak(fe_object_struct *object, fe_weak_callback_fn callback,
                     fe_object_struct *data) {
  if (object == nullptr) return;
  WeakRef *removed = nullptr;
  {
    std::lock_guard<std::mutex> lock(fe_object_mutex());
    if (g_weak_refs == nullptr) return;
    auto *refs = static_cast<x_list *>(x_hash_table_lookup(g_weak_refs, object, nullptr));
    for (x_list *cell = refs; cell != nullptr; cell = cell->next) {
      auto *ref = static_cast<WeakRef *>(cell->data);
      if (ref->callback == callback && ref->data == data) {
        removed = ref;
        break;
      }
    }
    if (removed == nullptr) return;
    refs = x_list_remove_(refs, removed, nullptr);
    if (refs != nullptr)
      x_hash_table_insert(g_weak_refs, object, refs);
    else
      x_hash_table_remove(g_weak_refs, object);
    fe_atomic(object->type->weak_count).fetch_sub(1);
  }
  x_mem_dealloc_bucket(kWeakRefBucket, removed);
}

void fe_object_run_weak_callbacks(fe_object_struct *object) {
  x_list *refs;
  {
    std::lock_guard<std::mutex> lock(fe_object_mutex());
    if (g_weak_refs == nullptr) return;
    refs = static_cast<x_list *>(x_hash_table_lookup(g_weak_refs, object, nullptr));
    if (refs == nullptr) return;
    x_hash_table_remove(g_weak_refs, object);
  }
  // Every data object is retained before the first callback runs, so that a
  // callback cannot free the data of a later one.
  for (x_list *cell = refs; cell != nullptr; cell = cell->next) fe_retain(static_cast<WeakRef *>(cell->data)->data);
  for (x_list *cell = refs; cell != nullptr; cell = cell->next) {
    auto *ref = static_cast<WeakRef *>(cell->data);
    if (ref->callback != nullptr) ref->callback(ref->data, object);
    fe_release(ref->data);
    x_mem_dealloc_bucket(kWeakRefBucket, ref);
    fe_atomic(object->type->weak_count).fetch_sub(1);
  }
  x_list_free_(refs, nullptr);
}
