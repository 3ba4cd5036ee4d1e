/*
 * Builds attribute dictionaries and tests a filter's inputs for numbers that cannot be computed
 * with. hasNonFiniteNumber walks the filter's own input keys, reads each value by key and lets
 * nonFinite judge it by its runtime type.
 */
#include "filters/filter_support.h"

#include <cmath>

#include "helvin/JXFilterKeys.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"

namespace filter_support {

Ref<MRDictionary> positionAttribute(double x, double y) {
  Ref<JXVector> v = JXVector::vectorWithX(x, y);
  return MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypePosition).get()},
      {S(kJXAttributeDefault).get(), v.get()},
  });
}

// Entries are set one after another, so a key listed twice keeps its last value.
Ref<MRDictionary> numberAttributes(const char* type, std::initializer_list<std::pair<const char*, double>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  if (type != nullptr) out->setObject(S(type).get(), S(kJXAttributeType).get());
  for (const auto& [key, value] : entries) out->setObject(MRNumber::numberWithDouble(value).get(), S(key).get());
  return out;
}

namespace {

// Values of other types, images among them, count as finite, and so does null, because each cast
// then fails.
bool nonFinite(const MRObject* value) {
  if (const auto* number = dynamic_cast<const MRNumber*>(value))
    return !std::isfinite(number->doubleValue()) || !std::isfinite(number->floatValue());
  if (const auto* vector = dynamic_cast<const JXVector*>(value)) {
    for (size_t i = 0; i < vector->count(); i++)
      if (!std::isfinite(vector->valueAtIndex(i))) return true;
    return false;
  }
  if (const auto* colour = dynamic_cast<const JXColor*>(value)) {
    const double* c = colour->components();
    // A colour without a component array skips the loop and passes as finite.
    for (size_t i = 0; c != nullptr && i < colour->numberOfComponents(); i++)
      if (!std::isfinite(c[i])) return true;
    return false;
  }
  if (const auto* transform = dynamic_cast<const MRAffineTransform*>(value)) {
    const MRAffineTransformStruct m = transform->transformStruct();
    for (double v : {m.m11, m.m12, m.m21, m.m22, m.tX, m.tY})
      if (!std::isfinite(v)) return true;
  }
  return false;
}

}  // namespace

// Just the inputs listed by inputKeys are examined; a null filter or key list gives false, and
// keys that are not strings are passed over.
bool hasNonFiniteNumber(JXFilter* filter) {
  const MRArray* keys = filter ? filter->inputKeys() : nullptr;
  if (keys == nullptr) return false;
  for (MRObject* key : *keys) {
    const auto* name = dynamic_cast<const MRString*>(key);
    if (name == nullptr) continue;
    Ref<MRObject> value = filter->valueForKey(name);
    if (nonFinite(value.get())) return true;
  }
  return false;
}

}  // namespace filter_support
