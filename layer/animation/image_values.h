// The image API's colour and vector classes as layer values. The layer
// side does not link the image API's classes: it recognises them by class
// name ("JXColor", "JXVector", and their subclasses) and reaches them
// through their selectors (red, green, blue, alpha and
// colorWithRed:green:blue:alpha:; count, valueAtIndex: and
// vectorWithValues:count:).
#pragma once

#include <vector>

#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// Whether the object's class or one of its superclasses has the name.
bool LVObjectIsKindOfClassNamed(const MRObject* object, const char* name);
inline bool LVIsImageColor(const MRObject* o) { return o && LVObjectIsKindOfClassNamed(o, "JXColor"); }
inline bool LVIsImageVector(const MRObject* o) { return o && LVObjectIsKindOfClassNamed(o, "JXVector"); }

// Red, green, blue and alpha of an image colour.
void LVImageColorComponents(MRObject* color, double out[4]);
// A new colour of the class of `like`.
Ref<MRObject> LVImageColorMake(MRObject* like, const double components[4]);
// The values of an image vector.
std::vector<double> LVImageVectorValues(MRObject* vector);
// A new vector of the class of `like`.
Ref<MRObject> LVImageVectorMake(MRObject* like, const std::vector<double>& values);
