/*
 * Turns platform objects into render objects by sending one selector, which the root class answers
 * with a chain of kind checks and the value classes answer with their own functions.
 * LV_copyRenderValue is the way in: it installs the category, sends the message and adopts the
 * reference that comes back. The implementations therefore return either null or a pointer
 * carrying one reference for the caller. LVCopyRenderArray builds on it, converting element by
 * element and passing the collected references to a render array. Colours are converted in the
 * space given by render_value_colorspace, so a result depends on the context current at the time
 * of the call.
 */
#include "layer/model/render_value.h"

#include <memory>
#include <vector>

#include "helvin/LVValueType.h"
#include "layer/animation/image_values.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/filters/image_filter_values.h"
#include "layer/model/value_type.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/message.h"
#include "render/images/image_from_dximage.h"
#include "render/objects/bq_object.h"
#include "render/objects/path.h"
#include "render/objects/vector.h"
#include "server/backing_store/backing_store.h"
#include "toolkit/color.h"

using LV::Render::Object;
using LV::Render::Vector;

MR_DEFINE_CLASS(LVRenderObject, MRObject)

LVRenderObject::LVRenderObject(Object* object) : object_(object) {}

Ref<LVRenderObject> LVRenderObject::objectWithRenderObject(Object* object) {
  return MRMake<LVRenderObject>(object);
}

namespace {

// Each answer hands a new reference to the caller as a plain pointer.
template <class T>
void* leakValue(Ref<T> value) { return static_cast<Object*>(value.leak()); }

// The root's answer, by the kind of platform object.
void* objectRenderValue(MRObject* self, MRSelector) {
  // The kinds are tried in turn and the first match answers. Classes with their own implementation
  // of the selector do not come here, since theirs overrides the root's.
  if (self->isKindOfClass(DXImage::classRecord()))
    return leakValue(LV::Render::copy_image(static_cast<DXImage*>(self), LV::render_value_colorspace(), false));
  if (self->isKindOfClass(DXColor::classRecord()))
    return leakValue(Vector::new_color(static_cast<DXColor*>(self), LV::render_value_colorspace()));
  // A backing store shows its front buffer.
  if (LVBackingStoreIsBackingStore(self)) {
    // The getter's pointer is not owned here, so ref() makes the reference the caller will
    // release. A store without an image has no render form.
    LV::Render::Image* image = LVBackingStoreGetRenderImage(static_cast<LVBackingStore*>(self));
    return image ? image->ref() : nullptr;
  }
  if (self->isKindOfClass(DXPath::classRecord()))
    return leakValue(LV::Render::Path::new_path(static_cast<DXPath*>(self)));
  // The image API's colours (premultiplied) and vectors.
  if (LVIsImageColor(self)) {
    double c[4];
    LVImageColorComponents(self, c);
    // Each colour component is multiplied by alpha, the fourth one: (1, 0.5, 0, 0.5) becomes (0.5,
    // 0.25, 0, 0.5).
    const double values[4] = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
    return leakValue(Vector::new_vector(4, values));
  }
  if (LVIsImageVector(self)) {
    const std::vector<double> values = LVImageVectorValues(self);
    return leakValue(Vector::new_vector(uint32_t(values.size()), values.data()));
  }
  // Image queues, image providers and shared surfaces have no render
  // objects of their own yet, so like every other object they have no
  // render form.
  return nullptr;
}

void* numberRenderValue(MRObject* self, MRSelector) {
  // The value passes through single precision before it is widened again, so a double 0.1 arrives
  // as about 0.1000000015. The array version does the same, which keeps a number and a one-element
  // array of it alike.
  const double value = static_cast<MRNumber*>(self)->floatValue();
  return leakValue(Vector::new_vector(1, &value));
}

// Numbers as one value each, colours as four (not premultiplied); the kind
// is chosen by the first element. An element of another kind later on
// gives no render form rather than a made-up value.
void* arrayRenderValue(MRObject* self, MRSelector) {
  const MRArray* array = static_cast<MRArray*>(self);
  const size_t count = array->count();
  // An empty array has no first element to choose a kind by, but still has a render form: a vector
  // of length zero. LVCopyRenderArray differs and gives null for it.
  if (count == 0) return leakValue(Vector::new_vector(0, nullptr));
  MRObject* first = array->objectAtIndex(0);
  if (!first) return nullptr;
  if (first->isKindOfClass(MRNumber::classRecord())) {
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
      MRObject* element = array->objectAtIndex(i);
      // Every element is checked before its cast, as only the first one was looked at when the
      // kind was chosen.
      if (!element || !element->isKindOfClass(MRNumber::classRecord())) return nullptr;
      values[i] = static_cast<MRNumber*>(element)->floatValue();
    }
    return leakValue(Vector::new_vector(uint32_t(count), values.data()));
  }
  if (first->isKindOfClass(DXColor::classRecord())) {
    DXColorSpace* space = LV::render_value_colorspace();
    // Four slots per colour, filled in place: with three colours there are 12 values, and the last
    // colour is written at indices 8 to 11.
    std::vector<double> values(count * 4);
    for (size_t i = 0; i < count; ++i) {
      MRObject* element = array->objectAtIndex(i);
      if (!element || !element->isKindOfClass(DXColor::classRecord())) return nullptr;
      LV_DXColorGetRGBComponents(static_cast<DXColor*>(element), space, &values[i * 4]);
    }
    return leakValue(Vector::new_vector(uint32_t(count * 4), values.data()));
  }
  return nullptr;
}

void* affineTransformRenderValue(MRObject* self, MRSelector) {
  const MRAffineTransformStruct m = static_cast<MRAffineTransform*>(self)->transformStruct();
  // The order is the two matrix rows, then the translation; LVValueRunoUnbox fills a
  // DXAffineTransform from the same fields in the same order.
  const double values[6] = {m.m11, m.m12, m.m21, m.m22, m.tX, m.tY};
  return leakValue(Vector::new_vector(6, values));
}

// The value's own type encoding decides which getter may be called. Kinds other than rectangle,
// point, size and 3D transform have no render form here.
void* valueRenderValue(MRObject* self, MRSelector) {
  const MRValue* value = static_cast<MRValue*>(self);
  const char* type = value->objCType();
  if (LVCompareTypeEncoding(type, kLVValueRect)) return leakValue(Vector::new_rect(value->rectValue()));
  if (LVCompareTypeEncoding(type, kLVValuePoint)) {
    const DXPoint p = value->pointValue();
    // A point and a size both become a plain vector of two, so the result no longer tells which of
    // them it was.
    const double values[2] = {p.x, p.y};
    return leakValue(Vector::new_vector(2, values));
  }
  if (LVCompareTypeEncoding(type, kLVValueSize)) {
    const DXSize s = value->sizeValue();
    const double values[2] = {s.width, s.height};
    return leakValue(Vector::new_vector(2, values));
  }
  if (LVCompareTypeEncoding(type, kLVValueTransform)) {
    const LVTransform3D t = value->LVTransform3DValue();
    // Row by row, so element (r, c), counted from 1, lands at index (r - 1) * 4 + c - 1; m41 is at
    // 12.
    const double values[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                               t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    return leakValue(Vector::new_vector(16, values));
  }
  return nullptr;
}

void* stringRenderValue(MRObject* self, MRSelector) {
  return leakValue(LV::Render::BQObject::new_bqobject(static_cast<const MRString*>(self)));
}

void* renderObjectRenderValue(MRObject* self, MRSelector) {
  // object() lends its pointer; the wrapper keeps its own reference and the caller gets another.
  Object* object = static_cast<LVRenderObject*>(self)->object();
  return object ? object->ref() : nullptr;
}

void* slotProxyRenderValue(MRObject* self, MRSelector) {
  Object* proxy = static_cast<LVSlotProxy*>(self)->proxy();
  return proxy ? proxy->ref() : nullptr;
}

}  // namespace

MR_DEFINE_CATEGORY(MRObject, LVRenderValue, [](MRCategoryBuilder& c) {
  // The root's method is the fallback. The loop below adds the same selector to the value classes,
  // where message dispatch finds it first.
  c.addMethod(LV::copyRenderValueSelector(), &objectRenderValue);
  struct Specialised {
    MRClass* cls;
    void* (*imp)(MRObject*, MRSelector);
  } const specialised[] = {
      {MRNumber::classRecord(), &numberRenderValue},
      {MRArray::classRecord(), &arrayRenderValue},
      {MRAffineTransform::classRecord(), &affineTransformRenderValue},
      {MRValue::classRecord(), &valueRenderValue},
      {MRString::classRecord(), &stringRenderValue},
      {LVRenderObject::classRecord(), &renderObjectRenderValue},
      {LVSlotProxy::classRecord(), &slotProxyRenderValue},
  };
  for (const Specialised& s : specialised) {
    MRCategoryBuilder builder(s.cls);
    builder.addMethod(LV::copyRenderValueSelector(), s.imp);
  }
})

namespace LV {

MRSelector copyRenderValueSelector() { return MR_SELECTOR("LV_copyRenderValue"); }

DXColorSpace* render_value_colorspace() { return Context::current_colorspace(nullptr); }

}  // namespace LV

Ref<Object> LV_copyRenderValue(MRObject* object) {
  if (!object) return nullptr;
  // Must come before the send, because the selector has no implementation from this file until the
  // category is installed.
  MR_INSTALL_CATEGORY(MRObject, LVRenderValue);
  LVInstallImageFilterAdditions();
  // The message returns void*, so the cast back is right only if the pointer was an Object* when
  // it lost its type; leakValue converts to Object* first for that reason. adopt() takes the
  // reference over without adding one, so an implementation must not return a borrowed pointer.
  return Ref<Object>::adopt(static_cast<Object*>(MRSend<void*>(object, LV::copyRenderValueSelector())));
}

Ref<LV::Render::Array> LVCopyRenderArray(const MRArray* array, uint32_t type) {
  if (!array || array->count() == 0) return nullptr;
  const size_t count = array->count();
  // Element pointers on the stack up to 4096 bytes, else on the heap.
  constexpr size_t kStackCount = 4096 / sizeof(Object*);
  Object* stack[kStackCount];
  std::unique_ptr<Object*[]> heap;
  Object** elements = stack;
  // With 8-byte pointers the stack holds 512 elements; a 513th moves the whole list to the heap.
  if (count > kStackCount) {
    heap.reset(new Object*[count]);
    elements = heap.get();
  }
  uint32_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    Ref<Object> value = LV_copyRenderValue(array->objectAtIndex(i));
    // Skipped elements leave no gap, since kept moves only on a store: three elements of which the
    // second has no render form give kept = 2. If all are skipped, an array of length 0 is still
    // requested.
    if (!value) continue;
    // Leaving the iteration here lets the Ref release the dropped value.
    if (type != 0 && value->type() != type) continue;
    // From here the raw slot owns the reference, until new_array takes it or the loop below
    // releases it.
    elements[kept++] = value.leak();
  }
  // The array takes over the remaining references.
  Ref<LV::Render::Array> result =
      LV::Render::Array::new_array(kept, reinterpret_cast<const void* const*>(elements), false, 0);
  // Without an array nobody has taken the references, so they are released one by one.
  if (!result)
    for (uint32_t i = 0; i < kept; ++i) elements[i]->unref();
  return result;
}
