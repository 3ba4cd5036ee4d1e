// Shared helpers of the layer C API: type registration, constants by
// name, attribute-list access by atom name, and the conversion of any
// value a layer or animation holds into a render object.
#pragma once

#include <cstdint>

#include "helvin/LVBQ.h"
#include "layer/model/attr_list.h"
#include "platform/runtime/ref.h"
#include "render/objects/array.h"
#include "render/objects/object.h"
#include "render/animation/timing.h"
#include "render/objects/vector.h"

class DXColorSpace;

namespace LV::BQ {

// The interned atom of a name (made when new).
LVAtom atom(const char* name);

template <class T>
void set_attr(_LVAttrList*& list, const char* name, _LVValueType type, T value) {
  list = LVAttrListSet(list, atom(name), type, &value);
}
template <class T>
T get_attr(const _LVAttrList* list, const char* name, _LVValueType type, T fallback) {
  T out;
  return LVAttrListGet(list, atom(name), type, &out) ? out : fallback;
}

// Whether a string object has the text of a constant (null never does).
bool equals_constant(BQStringRef string, LVBQConstant constant);
// Whether the object is of the class (null never is).
bool is_string(BQTypeRef object);
bool is_array(BQTypeRef object);

// The shared display RGB space render values are made in.
DXColorSpace* display_space();

}  // namespace LV::BQ

// Render values (a new reference, or null).
Ref<LV::Render::Object> LVBQCopyRenderValue(BQTypeRef object);
Ref<LV::Render::Vector> LVBQNumberCopyRenderValue(BQNumberRef number);
Ref<LV::Render::Vector> LVBQVectorCopyRenderValue(LVBQVectorRef vector);
Ref<LV::Render::Vector> LVBQArrayCopyRenderVector(BQArrayRef array);
using LVBQRenderConvert = Ref<LV::Render::Object> (*)(BQTypeRef object);
Ref<LV::Render::Array> LVBQArrayCopyRenderArray(BQArrayRef array, BQTypeID type, LVBQRenderConvert convert);
Ref<LV::Render::Timing> LVBQTimingCopyRenderValue(const _LVAttrList* attributes);
Ref<LV::Render::Object> LVBQFilterCopyRenderValue(LVBQFilterRef filter);
Ref<LV::Render::Object> LVBQAnimationCopyRenderValue(LVBQAnimationRef animation);
// Hashes of the value types (exposed for tests).
BQHashCode LVBQTimingFunctionHash(LVBQTimingFunctionRef function);
BQHashCode LVBQVectorHash(LVBQVectorRef vector);
