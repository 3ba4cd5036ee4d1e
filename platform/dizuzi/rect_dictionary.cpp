/*
 * Converts a rectangle to a dictionary and back, with one key table serving both directions so
 * that they agree on names and order.
 */
#include "platform/dizuzi/rect_dictionary.h"

#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// The order must match the values arrays below: x, y, width, height.
const char *const kKeys[4] = {"X", "Y", "Width", "Height"};

}  // namespace

Ref<MRDictionary> DXRectCreateDictionaryRepresentation(DXRect rect) {
  const double values[4] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  for (int i = 0; i < 4; i++)
    d->setObject(MRNumber::numberWithDouble(values[i]).get(), MRString::stringWithUTF8String(kKeys[i]).get());
  return MRDictionary::dictionaryWithDictionary(d.get());
}

bool DXRectMakeWithDictionaryRepresentation(const MRObject *object, DXRect *rect) {
  auto *d = dynamic_cast<const MRDictionary *>(object);
  if (d == nullptr || rect == nullptr) return false;
  double values[4];
  for (int i = 0; i < 4; i++) {
    // The cast gives null for a null object and for one of another type, so one test covers both;
    // *rect is written only after all four passed.
    auto *n = dynamic_cast<MRNumber *>(d->objectForKey(MRString::stringWithUTF8String(kKeys[i]).get()));
    if (n == nullptr) return false;
    values[i] = n->doubleValue();
  }
  *rect = DXRect{{values[0], values[1]}, {values[2], values[3]}};
  return true;
}
