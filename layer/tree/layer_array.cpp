/*
 * Stores layer pointers in one of two modes fixed at construction: borrowed and changeable, or
 * retained and fixed. The mode picks the callbacks and is checked by the free functions that edit
 * the array, which abort on a retained one. Edits take and drop no references, so the calling code
 * must balance them. No lock is taken here either.
 */
#include "layer/tree/layer_array.h"

#include <cstdlib>

#include "layer/tree/layer.h"
#include "platform/razador/log.h"
#include "platform/runtime/exception.h"

namespace {

// The description is leaked on purpose: the callback hands its reference to whoever asked for the
// string.
BQStringRef describeLayer(const void* value) {
  return static_cast<const MRObject*>(value)->description().leak();
}

BQBoolean sameLayer(const void* a, const void* b) { return a == b; }

// A layer's own array: no references, identity equality.
const BQArrayCallBacks kLayerArrayCallBacks = {0, nullptr, nullptr, &describeLayer, &sameLayer};

// The count is made signed before 1 is taken off, so an empty array reports the bounds as [0 ..
// -1] and not as a huge number.
void raiseRange(const char* method, size_t index, size_t count) {
  MRException::raise(MRRangeException, "-[LVLayerArray %s]: index %lu beyond bounds [0 .. %ld]", method,
                     static_cast<unsigned long>(index), static_cast<long>(count) - 1);
}

}  // namespace

MR_DEFINE_CLASS(LVLayerArray, MRArray)

LVLayerArray::LVLayerArray() { callBacks_ = &kLayerArrayCallBacks; }

LVLayerArray::LVLayerArray(LVLayer* const* layers, size_t count, bool retain) : retained_(retain) {
  callBacks_ = retain ? &kBQTypeArrayCallBacks : &kLayerArrayCallBacks;
  // Rounds up to a multiple of 8: a count of 9 gives 16, 8 stays 8 and 0 stays 0.
  capacity_ = (count + 7) & ~size_t(7);
  values_.reserve(capacity_);
  for (size_t i = 0; i < count; ++i) values_.push_back(retainValue(layers[i]));
}

MRObject* LVLayerArray::objectAtIndex(size_t index) const {
  if (index >= values_.size()) raiseRange("objectAtIndex:", index, values_.size());
  return layerAtIndex(index);
}

void LVLayerArray::getObjects(MRObject** objects) const {
  for (size_t i = 0; i < values_.size(); ++i) objects[i] = layerAtIndex(i);
}

void LVLayerArray::getObjects_range(MRObject** objects, size_t location, size_t length) const {
  // Comparing length with what is left after location avoids a sum that could wrap. With 3 layers,
  // location 2 and length 2 fail because 2 > 1.
  if (location > values_.size() || length > values_.size() - location)
    raiseRange("getObjects:range:", location + length, values_.size());
  for (size_t i = 0; i < length; ++i) objects[i] = layerAtIndex(location + i);
}

Ref<MRObject> LVLayerArray::copy() const {
  return MRArray::arrayWithValues(values_.data(), values_.size(), &kBQTypeArrayCallBacks);
}

Ref<MRObject> LVLayerArray::mutableCopy() const {
  Ref<MRMutableArray> a = MRMutableArray::arrayWithCallBacks(&kBQTypeArrayCallBacks);
  for (const void* v : values_) a->addValue(v);
  return a;
}

void LVLayerArray::checkMutable() const {
  if (retained_) {
    MRLog("attempt to change an immutable layer array %p", static_cast<const void*>(this));
    std::abort();
  }
}

void LVLayerArrayInsertValues(LVLayerArray* array, size_t index, LVLayer* const* values, size_t n) {
  array->checkMutable();
  auto& v = array->values_;
  // An index past the end appends.
  if (index > v.size()) index = v.size();
  // Growth starts from the old capacity, not the count: a full block of 8 plus 1 layer gives 16.
  // The values must not point into this array, since reserve may move its buffer.
  if (v.size() + n > array->capacity_) {
    array->capacity_ = (array->capacity_ + n + 7) & ~size_t(7);
    v.reserve(array->capacity_);
  }
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), values, values + n);
  ++array->mutations_;
}

void LVLayerArrayRemoveValue(LVLayerArray* array, size_t index) {
  array->checkMutable();
  auto& v = array->values_;
  // An index out of range changes nothing and leaves the mutation counter alone, so a running
  // enumeration is not disturbed.
  if (index >= v.size()) return;
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
  ++array->mutations_;
}

void LVLayerArrayRemoveAllValues(LVLayerArray* array) {
  array->checkMutable();
  array->values_.clear();
  ++array->mutations_;
}

void LVLayerArraySetValue(LVLayerArray* array, size_t index, LVLayer* layer) {
  array->checkMutable();
  if (index < array->values_.size()) array->values_[index] = layer;
  ++array->mutations_;
}

size_t LVLayerArrayGetIndexOfValue(const LVLayerArray* array, const LVLayer* layer) {
  if (!array) return ~size_t(0);
  for (size_t i = 0; i < array->count(); ++i) {
    if (array->layerAtIndex(i) == layer) return i;
  }
  return ~size_t(0);
}
