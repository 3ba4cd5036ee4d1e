#ifndef HELVIN_IMAGE_ENGINE_OBJECT_H
#define HELVIN_IMAGE_ENGINE_OBJECT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// Engine objects. Every object of the image engine is a block of memory whose
// object pointer leads to a header {run-time type, reference count}, followed
// by the fields of its class. Classes are described by static class records
// and form a single-inheritance tree rooted at "fe-object"; the run-time type
// record of each class is made on first use and lives for the whole process.

class MRString;
struct fe_object_struct;
struct fe_type_struct;

using fe_finalize_fn = void (*)(fe_object_struct *object);
using fe_last_unref_fn = void (*)(fe_object_struct *object);
using fe_hash_fn = void (*)(fe_object_struct *object, uint32_t digest[4]);
// Returns a new string (one reference owned by the caller), or null.
using fe_copy_description_fn = MRString *(*)(fe_object_struct *object);
// Called with (data, object) when an object with a weak reference is finalised.
using fe_weak_callback_fn = void (*)(fe_object_struct *data, fe_object_struct *object);

// Class record: static, one per class, never written at run time. Family
// records (images, contexts) begin with this record and append their
// operations; `record_size` tells which kind a record is.
struct fe_class_struct {
  const char *name;
  size_t record_size;
  size_t instance_size;  // from the header on; 0 for variable-size classes
  fe_finalize_fn finalize;
  fe_last_unref_fn last_unref;
  void *reserved;
  fe_hash_fn hash;
  size_t reserve;  // bytes this class keeps in front of the object header
  fe_copy_description_fn copy_description;
};

constexpr uint64_t FE_TYPE_MARKER = 0xFEFEFEFE;

// Run-time type record: one per class record.
struct fe_type_struct {
  uint64_t marker;
  const fe_class_struct *klass;
  fe_type_struct *parent;
  uint32_t live_count;  // atomic: instances allocated and not yet finalised
  uint32_t weak_count;  // atomic: weak references on live instances of exactly this type
};

// The top bit of the count word is set while the class's last-unref hook
// holds the object; the low 31 bits are the reference count.
constexpr uint32_t FE_COUNT_PARKED = 0x80000000u;
constexpr uint32_t FE_COUNT_MASK = 0x7FFFFFFFu;

struct fe_object_struct {
  fe_type_struct *type;
  uint32_t count;  // atomic
};

// Atomic access to the plain counters of the records above.
inline std::atomic_ref<uint32_t> fe_atomic(uint32_t &word) { return std::atomic_ref<uint32_t>(word); }

// The type record of a class record, made (and registered) on first call. A
// second call with the same record returns the same type whatever parent it
// names.
fe_type_struct *fe_new_type(const fe_class_struct *klass, fe_type_struct *parent);

// Defines a type-id function whose type record is kept in an atomic static,
// so that threads racing on the first call publish the same record safely.
#define FE_DEFINE_TYPE_ID(function, class_record, parent_expression)                   \
  fe_type_struct *function() {                                                          \
    static std::atomic<fe_type_struct *> type_{nullptr};                                \
    fe_type_struct *type = type_.load(std::memory_order_acquire);                       \
    if (type == nullptr) {                                                              \
      type = fe_new_type(&(class_record), (parent_expression));                          \
      type_.store(type, std::memory_order_release);                                     \
    }                                                                                   \
    return type;                                                                        \
  }

fe_type_struct *fe_object_type_id();

// Allocation: a zero-filled instance with the count 1. `fe_new` uses the
// class's instance size; `fe_new_with_size` takes the size of the part from
// the header on (it must equal the instance size of a fixed-size class).
// Null when memory runs out.
fe_object_struct *fe_new(fe_type_struct *type);
fe_object_struct *fe_new_with_size(fe_type_struct *type, size_t size);

// Reference counting. Null is ignored and yields null.
fe_object_struct *fe_retain(fe_object_struct *object);
void fe_release(fe_object_struct *object);
// Clears the parked bit, keeping the reference count; for last-unref hooks
// that keep the object alive and for whoever takes a parked object back.
fe_object_struct *fe_resurrect(fe_object_struct *object);
uint32_t fe_retain_count(const fe_object_struct *object);
uint32_t fe_instance_count(fe_type_struct *type);

// Typed conveniences for subclasses whose struct derives from the header.
template <class T>
inline T *fe_retain(T *object) {
  return static_cast<T *>(fe_retain(static_cast<fe_object_struct *>(object)));
}

// Weak references: the callback is called with (data, object) when the
// object is finalised, before any finalize hook. The data is not retained by
// registration, only around its callback.
fe_object_struct *fe_retain_weak(fe_object_struct *object, fe_weak_callback_fn callback,
                                 fe_object_struct *data);
void fe_release_weak(fe_object_struct *object, fe_weak_callback_fn callback,
                     fe_object_struct *data);

// True when the object's type is the type or one of its descendants.
bool fe_is_a(const fe_object_struct *object, const fe_type_struct *type);

// The object's class record (most derived).
inline const fe_class_struct *fe_object_class(const fe_object_struct *object) {
  return object->type->klass;
}

// Sum of the reserves of the type and all its ancestors.
size_t fe_type_reserve(const fe_type_struct *type);

// Fills a 16-byte digest: the first hash operation up the class chain, else a
// digest of the instance's words.
void fe_object_hash(fe_object_struct *object, uint32_t digest[4]);

#endif
