// Helpers the distortion filters share: numbers made from floats, vector
// components read as doubles, attribute entries, and the answer to inputs
// whose arithmetic has no result.
#pragma once

#include <initializer_list>
#include <utility>

#include "filters/filter_support.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/dictionary.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

namespace effects {

inline Ref<MRNumber> floatNumber(float v) { return MRNumber::numberWithFloat(v); }

// A vector component as a double; a nil vector or a missing component
// reads as 0.
inline double component(const JXVector* v, size_t i) { return v && i < v->count() ? v->valueAtIndex(i) : 0.0; }

using filter_support::positionAttribute;

// Inputs whose arithmetic divides by zero. When the effect is then empty
// the input is handed back unchanged, otherwise there is no result; either
// way one line names the filter's class and the input.
MRObject* unchangedFor(JXFilter* filter, const char* input, const Ref<JXImage>& image);
MRObject* noResultFor(JXFilter* filter, const char* input);

// A number input's attribute entries: type, default, identity (NaN for
// none), minimum and the slider's ends.
Ref<MRDictionary> scalarEntry(const char* type, double def, double identity, double min, double sliderMin,
                              double sliderMax);

// A colour input's attribute entries: its class (JXColor), the type (or
// null for none) and the default colour, made with alpha 1.
Ref<MRDictionary> colorEntry(const char* type, double red, double green, double blue);

// 10^x of a number read in single precision (nil as 0), computed in double
// and narrowed to a float number.
Ref<MRNumber> powerOfTen(const MRNumber* x);

// The option key "definition", made once.
MRObject* definitionKey();
// The option key "user_info", made once.
MRObject* userInfoKey();

// A sampler with the one option "filter_mode" = "nearest" or "linear".
Ref<JXSampler> nearestSampler(JXImage* image);
Ref<JXSampler> linearSampler(JXImage* image);
// A sampler that reads the image blurred by the radius (the "blur" option:
// the image itself for a radius not above 0 or nil).
Ref<JXSampler> blurSampler(JXImage* image, MRObject* radius);

// The sampler's domain grown by n whole pixels on every side; null for a
// null sampler.
Ref<JXFilterShape> grownDomain(const JXSampler* sampler, int32_t n);

// True for a rectangle of finite numbers at least 2 × 2 in size: a texture
// or map that a kernel can be told the size of.
bool finiteAtLeast2x2(DXRect rect);

// The rectangle grown by d on every side; a rectangle that is not made of
// finite numbers stays as it is (the infinite one stays infinite).
DXRect grownRect(DXRect rect, double d);

}  // namespace effects
