#include <cstdlib>
#include <unordered_map>

#include "image/engine/object_internal.h"

namespace {

struct WeakRef {
  fe_weak_callback_fn callback;
  fe_object_struct *data;
  WeakRef *next;
};

// From an object to its weak references, most recent first; made on first
// use and guarded by the object mutex.
std::unordered_map<fe_object_struct *, WeakRef *> *g_weak_refs;

}  // namespace

fe_object_struct *fe_retain_weak(fe_object_struct *object, fe_weak_callback_fn callback,
                                 fe_object_struct *data) {
  if (object == nullptr) return nullptr;
  auto *ref = static_cast<WeakRef *>(std::malloc(sizeof(WeakRef)));
  if (ref == nullptr) return object;
  ref->callback = callback;
  ref->data = data;
  std::lock_guard<std::mutex> lock(fe_object_mutex());
  if (g_weak_refs == nullptr) g_weak_refs = new std::unordered_map<fe_object_struct *, WeakRef *>();
  WeakRef *&head = (*g_weak_refs)[object];
  ref->next = head;
  head = ref;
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
    auto found = g_weak_refs->find(object);
    if (found == g_weak_refs->end()) return;
    for (WeakRef **link = &found->second; *link != nullptr; link = &(*link)->next) {
      if ((*link)->callback == callback && (*link)->data == data) {
        removed = *link;
        *link = removed->next;
        break;
      }
    }
    if (removed == nullptr) return;
    fe_atomic(object->type->weak_count).fetch_sub(1);
    if (found->second == nullptr) g_weak_refs->erase(found);
  }
  std::free(removed);
}

void fe_object_run_weak_callbacks(fe_object_struct *object) {
  WeakRef *list = nullptr;
  {
    std::lock_guard<std::mutex> lock(fe_object_mutex());
    if (g_weak_refs == nullptr) return;
    auto found = g_weak_refs->find(object);
    if (found == g_weak_refs->end()) return;
    list = found->second;
    g_weak_refs->erase(found);
  }
  // Every data object is retained before the first callback runs, so that a
  // callback cannot free the data of a later one.
  for (WeakRef *ref = list; ref != nullptr; ref = ref->next) fe_retain(ref->data);
  while (list != nullptr) {
    WeakRef *ref = list;
    list = ref->next;
    if (ref->callback != nullptr) ref->callback(ref->data, object);
    fe_release(ref->data);
    std::free(ref);
    fe_atomic(object->type->weak_count).fetch_sub(1);
  }
}
