// Packed colours of the render tree: 32 bits with red in bits 24-31, green
// in 16-23, blue in 8-15 and alpha in 0-7, the colour channels
// premultiplied by alpha. 0 is no colour; 255 is opaque black.
#pragma once

#include <cstdint>

#include "platform/runtime/ref.h"

class DXColorSpace;
class MRObject;

namespace LV::Render {

class Object;

// Each channel times 255 (red, green and blue also times alpha when
// premultiplying), plus 0.5, truncated and clamped to 0..255; NaN packs as 0.
uint32_t pixel_color(const double rgba[4], bool premultiply);

// Each channel divided by 255. Unpremultiplying multiplies red, green and
// blue by the reciprocal of alpha; a colour whose alpha is 0 gives 0 for
// them (there is nothing to divide by).
void float_color(uint32_t packed, float rgba[4], bool unpremultiply);

// A colour value packed in the given space, premultiplied. A null value,
// one that is not a colour, and a colour whose alpha is not above 0 give 0.
// A pattern colour packs as 0 and sets *pattern (when given) to the render
// Pattern of its pattern for the space (null when it has none); any other
// colour sets *pattern to null.
void convert_dxcolor(MRObject *color, DXColorSpace *space, uint32_t *packed, Ref<Object> *pattern);

}  // namespace LV::Render
