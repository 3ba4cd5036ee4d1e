// LVLayerArray: the array of a layer's sublayers, back to front.
//
// A layer's own array holds its sublayers without references of its own
// (the tree operations take and drop one per sublayer); arrays made with
// retain hold their own references (the arrays of presentation copies) and
// must not be changed. The buffer grows by whole blocks of 8 and never
// shrinks; a mutation counter lets enumeration detect changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/array.h"

class LVLayer;

class HELVIN_EXPORT LVLayerArray : public MRArray {
  MR_DECLARE_CLASS(LVLayerArray, MRArray)

 public:
  LVLayerArray();
  // initWithLayers:count:retain:
  LVLayerArray(LVLayer* const* layers, size_t count, bool retain);

  LVLayer* layerAtIndex(size_t index) const { return static_cast<LVLayer*>(const_cast<void*>(values_[index])); }
  // Raises "MRRangeException" for an index at or beyond the count.
  MRObject* objectAtIndex(size_t index) const;
  // Copies references out (not retained); the range must lie inside the
  // array, else "MRRangeException".
  void getObjects(MRObject** objects) const;
  void getObjects_range(MRObject** objects, size_t location, size_t length) const;

  // A new immutable or mutable array of the object framework holding the
  // same layers (retained).
  Ref<MRObject> copy() const override;
  Ref<MRObject> mutableCopy() const override;

  size_t capacity() const { return capacity_; }
  uint64_t mutations() const { return mutations_; }
  const uint64_t* mutationsPointer() const { return &mutations_; }
  bool retained() const { return retained_; }

 private:
  friend void LVLayerArrayInsertValues(LVLayerArray*, size_t, LVLayer* const*, size_t);
  friend void LVLayerArrayRemoveValue(LVLayerArray*, size_t);
  friend void LVLayerArrayRemoveAllValues(LVLayerArray*);
  friend void LVLayerArraySetValue(LVLayerArray*, size_t, LVLayer*);
  void checkMutable() const;

  size_t capacity_ = 0;
  uint64_t mutations_ = 0;
  bool retained_ = false;
};

void LVLayerArrayInsertValues(LVLayerArray* array, size_t index, LVLayer* const* values, size_t n);
void LVLayerArrayRemoveValue(LVLayerArray* array, size_t index);
void LVLayerArrayRemoveAllValues(LVLayerArray* array);
void LVLayerArraySetValue(LVLayerArray* array, size_t index, LVLayer* layer);
// The index of the layer (compared by identity), or all ones when absent.
size_t LVLayerArrayGetIndexOfValue(const LVLayerArray* array, const LVLayer* layer);
