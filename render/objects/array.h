// Render arrays: a count and that many 64-bit elements in one sized record
// of the small-object allocator. Flag bit 0 says the elements are plain
// values (ids); otherwise each is a referenced render object (or null).
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/LVAtom.h"
#include "render/objects/key_path.h"
#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

class Array : public Object {
 public:
  enum : uint16_t { kFlagValues = 0x0001 };

  // A new array of count elements copied from elements (referenced when
  // asked and the elements are objects), or zero-filled when elements is
  // null; null when memory runs out.
  static Ref<Array> new_array(uint32_t count, const void *const *elements, bool reference, uint16_t flags);
  // Reads an array record (after its type byte); null on error.
  static Ref<Array> decode(Decoder &decoder);

  uint32_t count() const { return count_; }
  bool holds_values() const { return flags() & kFlagValues; }
  // Element i as an object (null for value arrays or past the end).
  Object *object_at(uint32_t i) const { return i < count_ && !holds_values() ? objects()[i] : nullptr; }
  // Element i as a plain 64-bit value (0 past the end).
  uint64_t value_at(uint32_t i) const { return i < count_ ? values()[i] : 0; }
  // The element storage, count() words.
  uint64_t *values() { return reinterpret_cast<uint64_t *>(this + 1); }
  const uint64_t *values() const { return reinterpret_cast<const uint64_t *>(this + 1); }
  Object **objects() { return reinterpret_cast<Object **>(this + 1); }
  Object *const *objects() const { return reinterpret_cast<Object *const *>(this + 1); }

  Type type() const override { return kTypeArray; }
  void finalize() override;
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;

  // Arrays are sized records: they are freed by finalize, never deleted.
  static void operator delete(void *block) noexcept;

 protected:
  Array(uint32_t count, uint16_t flags) : Object(kTypeArray, flags), count_(count) {}
  ~Array() override;

 private:
  static size_t record_size(uint32_t count) { return sizeof(Array) + size_t(count) * sizeof(uint64_t); }

  uint32_t count_;
};

static_assert(sizeof(Array) % sizeof(uint64_t) == 0, "elements follow the record");

// An array whose elements are all of one kind, read as that kind (the same
// record: sublayer lists are arrays of layers).
template <class T>
struct TypedArray {
  // Element i of the array (which may be null) as a T.
  static T *at(const Array *array, uint32_t i) { return array ? static_cast<T *>(array->object_at(i)) : nullptr; }

  // The index of the element of the array (which may be null) named by the
  // atom, or -1: an index atom gives its index when below the count; any
  // other atom the first element whose name string equals the atom's
  // string. T has name() giving a base-library string or null.
  static int64_t find_named_object(const Array *array, LVAtom atom);

  // Defined for kinds with an enabled flag (filters): true for a null array
  // and for one in which no element is enabled.
  static bool is_empty(const Array *array);
};

template <class T>
int64_t TypedArray<T>::find_named_object(const Array *array, LVAtom atom) {
  if (!array || array->count() == 0) return -1;
  if (key_path_is_index_atom(atom)) {
    const uint32_t index = key_path_index_of_atom(atom);
    return index < array->count() ? int64_t(index) : -1;
  }
  BQStringRef wanted = LVAtomGetString(atom);
  if (!wanted) return -1;
  for (uint32_t i = 0; i < array->count(); ++i) {
    const T *element = at(array, i);
    if (!element) continue;
    BQStringRef name = element->name();
    if (name && BQEqual(name, wanted)) return int64_t(i);
  }
  return -1;
}

}  // namespace LV::Render
