// Helpers the generator filters share: their attribute dictionaries,
// numbers and vectors made for kernel arguments, the result handed out
// autoreleased, and the domain option of an application.
#pragma once

#include <initializer_list>
#include <utility>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace generator_support {

using Entry = std::pair<const char*, Ref<MRDictionary>>;

// The filter's attribute dictionary: kJXAttributeFilterDisplayName, the
// category list when one is given, and one entry per input key.
Ref<MRDictionary> filterAttributes(const char* displayName, std::initializer_list<const char*> categories,
                                   std::initializer_list<Entry> entries);

// An entry of a number input: its type and number-valued keys
// (kJXAttributeDefault, kJXAttributeIdentity, kJXAttributeMin, ...).
Ref<MRDictionary> numberEntry(const char* type, std::initializer_list<std::pair<const char*, double>> values);
// An entry whose default is a vector of the given components.
Ref<MRDictionary> vectorEntry(const char* type, std::initializer_list<double> components);
// An entry of type kJXAttributeTypeOpaqueColor whose default is the colour
// (red, green, blue) with alpha 1.
Ref<MRDictionary> colourEntry(double red, double green, double blue);
// An entry with no type whose only key is kJXAttributeDefault, the colour
// (red, green, blue, alpha).
Ref<MRDictionary> untypedColourEntry(double red, double green, double blue, double alpha = 1);

inline Ref<MRNumber> floatNumber(float v) { return MRNumber::numberWithFloat(v); }
inline float floatOf(const MRNumber* n) { return n ? n->floatValue() : 0.0f; }
inline bool boolOf(const MRNumber* n) { return n ? n->boolValue() : false; }
// A vector component as a double; nil or a missing component reads 0.
inline double component(const JXVector* v, size_t i) { return v && i < v->count() ? v->valueAtIndex(i) : 0.0; }

// The image retained once and autoreleased, as outputImage hands it out.
inline MRObject* autoreleased(const Ref<JXImage>& image) {
  return image ? Ref<JXImage>(image).leak()->autorelease() : nullptr;
}

// The "definition" key of an application's options.
MRString* definitionKey();
MRString* userInfoKey();

}  // namespace generator_support
