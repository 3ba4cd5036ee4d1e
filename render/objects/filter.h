// Render filters of the built-in kind: a type atom, an optional name by
// which key paths find the filter, and inputs as render objects under
// atom keys (numbers, points and colours as Vectors).
//
// This record carries what layers and their property access use: the
// fields, copying and the inputs by atom.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "helvin/LVAtom.h"
#include "render/objects/object.h"

namespace LV::Render {

class Filter : public Object {
 public:
  enum : uint16_t {
    kFlagEnabled = 0x0001,
    kFlagPrivateCopy = 0x0080,  // copied for one render layer
  };

  // A built-in filter: the keys and values are copied (the values
  // referenced when asked, else the caller's references pass to the
  // filter) and the name is retained. Null when memory runs out.
  static Ref<Filter> new_filter(LVAtom type, BQStringRef name, uint32_t count, const LVAtom *keys,
                                Object *const *values, bool reference);

  // A new filter with the same type, name, inputs (referenced), flags and
  // cache id; null when memory runs out.
  Ref<Filter> copy() const;

  LVAtom filter_type() const { return type_; }
  BQStringRef name() const { return name_; }
  uint32_t cache_id() const { return cache_id_; }
  uint32_t input_count() const { return count_; }
  LVAtom input_key(uint32_t i) const { return i < count_ ? keys_[i] : 0; }
  Object *input_value(uint32_t i) const { return i < count_ ? values_[i] : nullptr; }
  // The value of the first input with the key, or null.
  Object *get_input(LVAtom key) const;
  // Replaces the value of the first input with the key (the caller's
  // reference passes to the filter); false, and the value released, when
  // there is no such input.
  bool set_input(LVAtom key, Ref<Object> value);

  // Property access by one atom: "enabled" or an input whose value is a
  // Vector. Reads return the number of values written.
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer) const;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values);

  Type type() const override { return kTypeFilter; }
  void foreach_shmem(ShmemFunction function, void *info) override;

 private:
  Filter() : Object(kTypeFilter) {}
  ~Filter() override;

  uint32_t cache_id_ = 0;
  LVAtom type_ = 0;
  BQStringRef name_ = nullptr;
  uint32_t count_ = 0;
  LVAtom *keys_ = nullptr;
  Object **values_ = nullptr;
};

}  // namespace LV::Render
