/*
 * Converts vectors and number arrays to rectangles and affine transforms, and builds such arrays
 * from them. Reading tries a vector first, then an array of the exact length, and otherwise
 * returns a fixed fallback, so a null object also gets an answer. The category methods forward to
 * the same free functions, so a call by selector and a direct call agree.
 */
#include "image/api/array_utils.h"

#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/category.h"

namespace {

// An element that is not a number reads as 0 and does not reject the array: 10, 20, a string, 40
// gives a rectangle of width 0.
float element(const MRArray* array, size_t i) {
  const auto* n = dynamic_cast<const MRNumber*>(array->objectAtIndex(i));
  return n ? n->floatValue() : 0.0f;
}

DXRect object_rect(MRObject* self, MRSelector) { return JX_rect(self); }
DXAffineTransform object_transform(MRObject* self, MRSelector) { return JX_affineTransform(self); }

// The count must not exceed 6, the size of both local arrays. The references in numbers keep the
// objects alive while the raw pointers are handed to the new array.
Ref<MRArray> floats(const double* values, size_t count) {
  Ref<MRNumber> numbers[6];
  MRObject* objects[6];
  for (size_t i = 0; i < count; ++i) {
    numbers[i] = MRNumber::numberWithFloat(static_cast<float>(values[i]));
    objects[i] = numbers[i].get();
  }
  return MRArray::arrayWithObjects(objects, count);
}

}  // namespace

MR_DEFINE_CATEGORY(MRObject, JXArrayUtils, [](MRCategoryBuilder& c) {
  c.addMethod(MR_SELECTOR("JX_rect"), &object_rect);
  c.addMethod(MR_SELECTOR("JX_affineTransform"), &object_transform);
})

MR_DEFINE_CATEGORY(MRArray, JXArrayUtils, [](MRCategoryBuilder& c) {
  c.addMethod(MR_SELECTOR("JX_rect"), &object_rect);
  c.addMethod(MR_SELECTOR("JX_affineTransform"), &object_transform);
})

void JXArrayUtilsInstall() {
  MR_INSTALL_CATEGORY(MRObject, JXArrayUtils);
  MR_INSTALL_CATEGORY(MRArray, JXArrayUtils);
}

DXRect JX_rect(const MRObject* object) {
  if (const auto* v = dynamic_cast<const JXVector*>(object)) return v->JX_rect();
  const auto* a = dynamic_cast<const MRArray*>(object);
  if (a == nullptr || a->count() != 4) return DXRectNull;
  return DXRect{{element(a, 0), element(a, 1)}, {element(a, 2), element(a, 3)}};
}

DXAffineTransform JX_affineTransform(const MRObject* object) {
  if (const auto* v = dynamic_cast<const JXVector*>(object)) return v->JX_affineTransform();
  const auto* a = dynamic_cast<const MRArray*>(object);
  if (a == nullptr || a->count() != 6) return DXAffineTransform{1, 0, 0, 1, 0, 0};
  return DXAffineTransform{element(a, 0), element(a, 1), element(a, 2), element(a, 3), element(a, 4), element(a, 5)};
}

Ref<MRArray> JX_arrayWithRect(DXRect r) {
  const double v[] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
  return floats(v, 4);
}

Ref<MRArray> JX_arrayWithAffineTransform(DXAffineTransform t) {
  const double v[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
  return floats(v, 6);
}
