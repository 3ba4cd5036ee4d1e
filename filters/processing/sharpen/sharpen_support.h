// Helpers and kernels the sharpening and chroma-blur filters share: the
// samplers they read through, domains, the process-wide marker strings of
// their passes and the kernels used by more than one of their filters
// (the YIQ conversions, the pyramid blur passes and the edge finder).
// Internal to filters/processing/sharpen/.
#pragma once

#include <cstdint>

#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

class JXFilter;
class JXKernel;

namespace sharpen_support {

// Samplers of an image: default options; "filter_mode" nearest only;
// "filter_mode" linear only; "wrap_mode" clamp with linear filtering. Null
// for a null image.
Ref<JXSampler> plain(JXImage* image);
Ref<JXSampler> nearest(JXImage* image);
Ref<JXSampler> linear(JXImage* image);
Ref<JXSampler> clampLinear(JXImage* image);
// The image read through JXGaussianBlur of the radius object (unblurred
// when the radius is not above 0).
Ref<JXSampler> blurred(JXImage* image, MRObject* radius);

// The sampler's definition; null for a null sampler.
Ref<JXFilterShape> definitionOf(const JXSampler* sampler);
// a united with b; null when either is null.
Ref<JXFilterShape> unite(const JXFilterShape* a, const JXFilterShape* b);
// The destination grown by dx, dy on every side.
inline DXRect grown(DXRect r, double dx, double dy) { return DXRectInset(r, -dx, -dy); }

// The option value "format" = RGBA float: intermediate images of signed
// values (YIQ chroma) keep their sign and depth.
MRNumber* floatFormat();

// The process-wide marker strings handed as "user_info" of passes that one
// region method tells apart by identity.
MRString* markerDownsampleBlock();
MRString* markerDownsampleCross();
MRString* markerBlur();

// convertFromRGBToYIQ(sampler): premultiplied RGB to YIQ by the NTSC matrix
//   Y = 0.299 R + 0.587 G + 0.114 B
//   I = 0.595716 R - 0.274453 G - 0.321263 B
//   Q = 0.211456 R - 0.522591 G + 0.311135 B
// alpha kept (the map is linear, so premultiplied in gives premultiplied
// out). convertFromYIQToRGB(sampler): the exact inverse of that matrix.
JXKernel* rgbToYIQKernel();
JXKernel* yiqToRGBKernel();
// The NTSC matrix and its inverse, row-major, as the kernels hold them.
extern const double kRGBToYIQ[9];
extern const double kYIQToRGB[9];

// horizBlurN / vertBlurN (n = 1, 2, 4, 8, 16, 32): the binomial
// (1/4, 1/2, 1/4) over the destination and the pixels n away along x or
// y. Null for another n.
JXKernel* horizBlurKernel(int n);
JXKernel* vertBlurKernel(int n);
// One level of the blur pyramid of spacing n on sampler p: the horizontal
// pass over p's domain grown by n along x, then the vertical pass over
// that grown by n along y, each applied with its region method of the
// same number; the nearest sampler of the vertical pass. Intermediate
// images are RGBA float.
Ref<JXSampler> pyramidLevel(JXFilter* filter, JXSampler* p, int n);

// edgesPrep(sampler): the luma 0.299 R + 0.587 G + 0.114 B of the
// premultiplied pixel as opaque grey. findEdges(sampler, float gain): the
// Sobel gradient magnitude of that luma over the 3 x 3 neighbourhood
// (divided by 4, so a step of 1 gives 1), times the gain, held to [0, 1],
// as opaque grey.
JXKernel* edgesPrepKernel();
JXKernel* findEdgesKernel();

}  // namespace sharpen_support
