#include "image/engine/object.h"

#include <cassert>
#include <cstring>

#include "image/engine/object_internal.h"
#include "toolkit/allocator.h"
#include "toolkit/hash_table.h"

namespace {

const fe_class_struct kObjectClass = {
    "fe-object", sizeof(fe_class_struct), sizeof(fe_object_struct), nullptr, nullptr,
    nullptr,     nullptr,                 0,                        nullptr,
};

// The registry from class record to type record (by identity), made on
// first use.
x_hash_table *g_classes;

// Instances of fixed-size classes come from the size-classed allocator,
// those of variable-size classes from the general one.
void *alloc_block(bool fixed, size_t size) { return fixed ? x_mem_alloc0_size(size) : x_calloc(1, size); }

void free_block(bool fixed, void *block, size_t size) {
  if (fixed)
    x_mem_dealloc_size(size, block);
  else
    x_free(block);
}

// Objects whose last reference went while this thread was finalising
// another: their finalisation waits for the outer one to end, so that
// releasing a long chain (an image derived from an image derived from ...)
// takes a loop rather than a recursion as deep as the chain. Trivially
// destructible; the grown list is freed as soon as it is drained.
struct dying_list {
  fe_object_struct *first[32];
  fe_object_struct **items;
  size_t count;
  size_t capacity;
  bool finalizing;
};
thread_local dying_list t_dying;

// Calls the finalisers of the object and frees it.
void destroy(fe_object_struct *object) {
  fe_type_struct *type = object->type;
  if (fe_atomic(type->weak_count).load() != 0) fe_object_run_weak_callbacks(object);
  size_t reserve = 0;
  for (fe_type_struct *t = type; t != nullptr; t = t->parent) {
    if (t->klass->finalize != nullptr) t->klass->finalize(object);
    reserve += t->klass->reserve;
  }
  unsigned char *block = reinterpret_cast<unsigned char *>(object) - reserve;
  bool fixed = type->klass->instance_size != 0;
  free_block(fixed, block, reserve + type->klass->instance_size);
}

// Puts the object on the thread's list; false when the list cannot grow.
bool defer(dying_list &list, fe_object_struct *object) {
  if (list.items == nullptr) {
    list.items = list.first;
    list.capacity = sizeof(list.first) / sizeof(list.first[0]);
  }
  if (list.count == list.capacity) {
    auto *grown = static_cast<fe_object_struct **>(x_malloc(list.capacity * 2 * sizeof(fe_object_struct *)));
    if (grown == nullptr) return false;
    std::memcpy(grown, list.items, list.count * sizeof(fe_object_struct *));
    if (list.items != list.first) x_free(list.items);
    list.items = grown;
    list.capacity *= 2;
  }
  list.items[list.count++] = object;
  return true;
}

// Type records are 32 bytes: one block of the allocator's fourth class.
constexpr int kTypeBucket = 3;
static_assert(sizeof(fe_type_struct) == (kTypeBucket + 1) * 8);

}  // namespace

std::mutex &fe_object_mutex() {
  static std::mutex mutex;
  return mutex;
}

fe_type_struct *fe_new_type(const fe_class_struct *klass, fe_type_struct *parent) {
  std::lock_guard<std::mutex> lock(fe_object_mutex());
  if (g_classes == nullptr) {
    g_classes = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (g_classes == nullptr) return nullptr;
  }
  if (void *found = x_hash_table_lookup(g_classes, klass, nullptr)) return static_cast<fe_type_struct *>(found);
  auto *type = static_cast<fe_type_struct *>(x_mem_alloc0_bucket(kTypeBucket));
  if (type == nullptr) return nullptr;
  type->marker = FE_TYPE_MARKER;
  type->klass = klass;
  type->parent = parent;
  x_hash_table_insert(g_classes, klass, type);
  return type;
}

FE_DEFINE_TYPE_ID(fe_object_type_id, kObjectClass, nullptr)

size_t fe_type_reserve(const fe_type_struct *type) {
  size_t reserve = 0;
  for (; type != nullptr; type = type->parent) reserve += type->klass->reserve;
  return reserve;
}

fe_object_struct *fe_new(fe_type_struct *type) { return fe_new_with_size(type, type->klass->instance_size); }

fe_object_struct *fe_new_with_size(fe_type_struct *type, size_t size) {
  if (size < sizeof(fe_object_struct)) size = sizeof(fe_object_struct);
  size_t reserve = fe_type_reserve(type);
  bool fixed = type->klass->instance_size != 0;
  // A fixed-size block goes back with the class's own size.
  assert(!fixed || size == type->klass->instance_size);
  auto *block = static_cast<unsigned char *>(alloc_block(fixed, reserve + size));
  if (block == nullptr) return nullptr;
  auto *object = reinterpret_cast<fe_object_struct *>(block + reserve);
  object->type = type;
  object->count = 1;
  fe_atomic(type->live_count).fetch_add(1);
  return object;
}

fe_object_struct *fe_retain(fe_object_struct *object) {
  if (object != nullptr) fe_atomic(object->count).fetch_add(1);
  return object;
}

void fe_release(fe_object_struct *object) {
  if (object == nullptr) return;
  uint32_t old = fe_atomic(object->count).fetch_sub(1);
  if ((old & FE_COUNT_MASK) != 1) return;

  fe_type_struct *type = object->type;
  const fe_class_struct *klass = type->klass;
  if ((old & FE_COUNT_PARKED) == 0 && klass->last_unref != nullptr) {
    // Park the object with one reference; the hook keeps it or releases it
    // again, and that second release finalises it.
    fe_atomic(object->count).store(FE_COUNT_PARKED | 1);
    klass->last_unref(object);
    return;
  }

  fe_atomic(object->count).store(0);
  fe_atomic(type->live_count).fetch_sub(1);

  dying_list &dying = t_dying;
  // Within a finaliser: finalised after it (a list that cannot grow falls
  // back to finalising at once).
  if (dying.finalizing && defer(dying, object)) return;
  const bool outermost = !dying.finalizing;
  dying.finalizing = true;
  destroy(object);
  if (!outermost) return;
  while (dying.count > 0) destroy(dying.items[--dying.count]);
  if (dying.items != dying.first && dying.items != nullptr) x_free(dying.items);
  dying.items = dying.first;
  dying.capacity = sizeof(dying.first) / sizeof(dying.first[0]);
  dying.finalizing = false;
}

fe_object_struct *fe_resurrect(fe_object_struct *object) {
  if (object == nullptr) return nullptr;
  auto count = fe_atomic(object->count);
  uint32_t old = count.load();
  while (!count.compare_exchange_weak(old, old & ~FE_COUNT_PARKED)) {
  }
  return object;
}

uint32_t fe_retain_count(const fe_object_struct *object) {
  return fe_atomic(const_cast<fe_object_struct *>(object)->count).load();
}

uint32_t fe_instance_count(fe_type_struct *type) { return fe_atomic(type->live_count).load(); }

bool fe_is_a(const fe_object_struct *object, const fe_type_struct *type) {
  if (object == nullptr) return false;
  for (const fe_type_struct *t = object->type; t != nullptr; t = t->parent)
    if (t == type) return true;
  return false;
}
