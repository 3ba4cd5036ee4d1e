// Image-API colours and vectors reached through their selectors.

#include "layer/animation/image_values.h"

#include <cstring>

#include "platform/runtime/class.h"
#include "platform/runtime/message.h"

// Walks an object's class chain comparing names, and moves colours and vectors to and from plain
// doubles by message sends. The make functions send to the class of an existing object, so a
// subclass instance gives a new object of its own class.
bool LVObjectIsKindOfClassNamed(const MRObject* object, const char* name) {
  // A null object starts the walk with a null class, so the answer is false.
  for (const MRClass* cls = object ? object->isa() : nullptr; cls; cls = cls->superclass()) {
    if (cls->name() && !std::strcmp(cls->name(), name)) return true;
  }
  return false;
}

void LVImageColorComponents(MRObject* c, double out[4]) {
  out[0] = MRSend<double>(c, MR_SELECTOR("red"));
  out[1] = MRSend<double>(c, MR_SELECTOR("green"));
  out[2] = MRSend<double>(c, MR_SELECTOR("blue"));
  out[3] = MRSend<double>(c, MR_SELECTOR("alpha"));
}

Ref<MRObject> LVImageColorMake(MRObject* like, const double c[4]) {
  // The class method answers an autoreleased colour.
  return Ref<MRObject>(
      MRSend<MRObject*>(like->isa(), MR_SELECTOR("colorWithRed:green:blue:alpha:"), c[0], c[1], c[2], c[3]));
}

std::vector<double> LVImageVectorValues(MRObject* v) {
  // The count fixes the size first, so an empty vector gives an empty result without asking for a
  // value.
  const size_t n = MRSend<size_t>(v, MR_SELECTOR("count"));
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = MRSend<double>(v, MR_SELECTOR("valueAtIndex:"), i);
  return out;
}

Ref<MRObject> LVImageVectorMake(MRObject* like, const std::vector<double>& values) {
  return Ref<MRObject>(
      MRSend<MRObject*>(like->isa(), MR_SELECTOR("vectorWithValues:count:"), values.data(), values.size()));
}
