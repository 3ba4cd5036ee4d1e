// What reading a filter's output does, as text: each kernel applied with
// its arguments and options, then the result's extent; and the same filter
// made by hand by name with its inputs, to compare with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "platform/razador/affine_transform.h"
#include "tests/uibundle/filters/generator_test_support.h"

namespace recorded_filters {

// Four decimals keep a comparison of texts clear of rounding noise. Anything nearer zero than 5e-5
// is printed from a plain 0.0, so -0.00003 reads "0.0000" and not "-0.0000". Text beyond 31
// characters is cut by the buffer.
inline std::string rounded(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", std::fabs(v) < 5e-5 ? 0.0 : v);
  return text;
}

// The null and infinite rectangles are tested before the fields are read, so that they appear as
// words and not as whatever numbers stand for them. The order is x, y, width, height.
inline std::string rectText(DXRect r) {
  if (DXRectIsNull(r)) return "null";
  if (DXRectIsInfinite(r)) return "infinite";
  return "[" + rounded(r.origin.x) + " " + rounded(r.origin.y) + " " + rounded(r.size.width) + " " +
         rounded(r.size.height) + "]";
}

// The dynamic type picks the form, and a type not listed falls through to its own description. A
// vector of 1 and 2 reads "vec(1.0000 2.0000)".
inline std::string describe(MRObject* o) {
  if (!o) return "nil";
  if (auto* n = dynamic_cast<MRNumber*>(o)) return rounded(n->doubleValue());
  if (auto* v = dynamic_cast<JXVector*>(o)) {
    std::string out = "vec(";
    for (size_t k = 0; k < v->count(); ++k) out += (k ? " " : "") + rounded(v->valueAtIndex(k));
    return out + ")";
  }
  if (auto* c = dynamic_cast<JXColor*>(o))
    return "colour(" + rounded(c->red()) + " " + rounded(c->green()) + " " + rounded(c->blue()) + " " +
           rounded(c->alpha()) + ")";
  // Samplers and images are told apart by extent alone, so two images with different pixels but
  // equal extents give the same text.
  if (auto* s = dynamic_cast<JXSampler*>(o)) return "sampler" + rectText(s->extent());
  if (auto* i = dynamic_cast<JXImage*>(o)) return "image" + rectText(i->extent());
  if (auto* shape = dynamic_cast<JXFilterShape*>(o)) return "shape" + rectText(shape->extent());
  if (auto* list = dynamic_cast<MRArray*>(o)) {
    std::string out = "(";
    for (size_t k = 0; k < list->count(); ++k) out += (k ? " " : "") + describe(list->objectAtIndex(k));
    return out + ")";
  }
  return o->description()->utf8();
}

// What reading a filter's output did: each kernel applied with its
// arguments and options, then the result's extent.
inline std::string record(const std::function<Ref<JXImage>()>& make) {
  // The recorder has to exist before make runs and until its list has been read.
  JXFilterApplyRecorder recorder;
  Ref<JXImage> out = make();
  std::string text;
  for (const JXFilterApplication& a : recorder.applications()) {
    text += a.kernelName + "(";
    // A comma follows each argument, the last one too: arguments 1 and 2 read "(1.0000,2.0000,)".
    for (const Ref<MRObject>& argument : a.arguments) text += describe(argument.get()) + ",";
    text += ")";
    if (a.options) {
      Ref<MRArray> keys = a.options->allKeys();
      std::vector<std::string> pairs;
      for (size_t k = 0; k < keys->count(); ++k) {
        auto* key = dynamic_cast<MRString*>(keys->objectAtIndex(k));
        // An option whose key is not a string is left out of the text.
        if (key) pairs.push_back(key->utf8() + "=" + describe(a.options->objectForKey(key)));
      }
      // Sorting makes the text independent of the order in which the dictionary lists its keys.
      std::sort(pairs.begin(), pairs.end());
      for (const std::string& p : pairs) text += " " + p;
    }
    text += "; ";
  }
  return text + "-> " + (out ? "image" + rectText(out->extent()) : "nil");
}

using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;

// The filter made by hand: by name, the inputs set, the format option set
// when asked, and its output read.
inline Ref<JXImage> byHand(const char* name, const Inputs& inputs, bool floatRGBA) {
  Ref<JXFilter> f = generator_test::make(name);
  // A null result here becomes "-> nil" in record's text.
  if (!f) return nullptr;
  for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), MRSTR(key).get());
  if (floatRGBA) f->setOption_forKey(MRNumber::numberWithInt(kJXFormatRGBAf).get(), MRSTR("format").get());
  // The value read lives until the end of this statement, so the pointer is still valid when the
  // returned Ref is built. An output that is not an image gives null.
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(MRSTR("outputImage").get()).get()));
}

// Short makers for the values of an Inputs list. A float such as 0.1 is inexact as a double, but
// still reads "0.1000" after rounding.
inline Ref<MRObject> f(float v) { return MRNumber::numberWithFloat(v); }
inline Ref<MRObject> i(int32_t v) { return MRNumber::numberWithInt(v); }
inline Ref<MRObject> yes(bool v) { return MRNumber::numberWithBool(v); }
inline Ref<MRObject> vec(double x, double y) { return JXVector::vectorWithX(x, y); }
inline Ref<MRObject> rgba(float r, float g, float b, float a) { return JXColor::colorWithRed(r, g, b, a); }
inline Ref<MRObject> obj(JXImage* image) { return Ref<MRObject>(image); }
inline Ref<MRObject> transform(double m11, double m12, double m21, double m22, double tx, double ty) {
  return MRAffineTransform::transformWithStruct({m11, m12, m21, m22, tx, ty});
}

}  // namespace recorded_filters
