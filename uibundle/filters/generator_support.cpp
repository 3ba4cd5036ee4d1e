/*
 * Builds the dictionaries that describe a filter and its inputs, and holds the option keys used
 * when a kernel is applied. The entry functions each describe one input; filterAttributes()
 * gathers such entries under their input keys beside the display name and categories.
 */
#include "uibundle/filters/generator_support.h"

#include <vector>

#include "helvin/JXFilterKeys.h"
#include "image/api/jx_color.h"
#include "platform/razador/array.h"

namespace generator_support {

namespace {
Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }
}  // namespace

Ref<MRDictionary> filterAttributes(const char* displayName, std::initializer_list<const char*> categories,
                                   std::initializer_list<Entry> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(S(displayName).get(), S(kJXAttributeFilterDisplayName).get());
  // Without categories the key is left out altogether instead of holding an empty array.
  if (categories.size() > 0) {
    std::vector<Ref<MRString>> names;
    std::vector<MRObject*> objects;
    for (const char* c : categories) names.push_back(S(c));
    // The array wants bare pointers, so names keeps the strings alive until it has been made.
    for (const Ref<MRString>& n : names) objects.push_back(n.get());
    out->setObject(MRArray::arrayWithObjects(objects.data(), objects.size()).get(),
                   S(kJXAttributeFilterCategories).get());
  }
  for (const auto& [key, entry] : entries) out->setObject(entry.get(), S(key).get());
  return out;
}

// The values are stored as doubles under the attribute keys given, next to the type.
Ref<MRDictionary> numberEntry(const char* type, std::initializer_list<std::pair<const char*, double>> values) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(S(type).get(), S(kJXAttributeType).get());
  for (const auto& [key, value] : values) out->setObject(MRNumber::numberWithDouble(value).get(), S(key).get());
  return out;
}

Ref<MRDictionary> vectorEntry(const char* type, std::initializer_list<double> components) {
  // Copied into a vector to hand over a pointer and a count; the count sets the vector's size.
  std::vector<double> values(components);
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(S(type).get(), S(kJXAttributeType).get());
  out->setObject(JXVector::vectorWithValues(values.data(), values.size()).get(), S(kJXAttributeDefault).get());
  return out;
}

Ref<MRDictionary> colourEntry(double red, double green, double blue) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(S(kJXAttributeTypeOpaqueColor).get(), S(kJXAttributeType).get());
  out->setObject(JXColor::colorWithRed(red, green, blue).get(), S(kJXAttributeDefault).get());
  return out;
}

// Unlike colourEntry(), this writes no type key and lets the caller choose the alpha.
Ref<MRDictionary> untypedColourEntry(double red, double green, double blue, double alpha) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(JXColor::colorWithRed(red, green, blue, alpha).get(), S(kJXAttributeDefault).get());
  return out;
}

// Made on first use and leaked, so the bare pointer stays good for the whole process;
// userInfoKey() does the same.
MRString* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

MRString* userInfoKey() {
  static MRString* const key = S(kJXApplyOptionUserInfo).leak();
  return key;
}

}  // namespace generator_support
