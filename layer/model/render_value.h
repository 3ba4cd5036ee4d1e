// Render values of object values: what a layer property, animation value or
// slot content becomes on the render side. Every object answers
// "LV_copyRenderValue" (a category of the root class, specialised by
// categories on the value classes) with a new render object, or null when
// the object has no render form.
#pragma once

#include <cstdint>

#include "platform/runtime/category.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/objects/array.h"
#include "render/objects/object.h"

class DXColorSpace;
class MRArray;

MR_DECLARE_CATEGORY(MRObject, LVRenderValue);

// Wraps an existing render object so that it can be stored where an object
// is expected; its render value is the wrapped object.
class LVRenderObject : public MRObject {
  MR_DECLARE_CLASS(LVRenderObject, MRObject)

 public:
  LVRenderObject() = default;
  // Takes a new reference to the object (nothing for null).
  explicit LVRenderObject(LV::Render::Object* object);
  static Ref<LVRenderObject> objectWithRenderObject(LV::Render::Object* object);
  // The wrapped object, not referenced.
  LV::Render::Object* object() const { return object_.get(); }

 private:
  Ref<LV::Render::Object> object_;
};

namespace LV {

// "LV_copyRenderValue" ("^v@:": a render object with a reference for the
// caller, or null).
MRSelector copyRenderValueSelector();

// The colour space render values are made in: that of the context being
// committed, outside a commit the display's RGB space. Not referenced.
DXColorSpace* render_value_colorspace();

}  // namespace LV

// The object's render value (a new reference), or null for a null object
// or one without a render form.
Ref<LV::Render::Object> LV_copyRenderValue(MRObject* object);

// A new render array of the elements' render values in order, or null for
// a null or empty array. Null values are skipped; when type is not 0,
// values of another render type are dropped.
Ref<LV::Render::Array> LVCopyRenderArray(const MRArray* array, uint32_t type);
