/*
 * Supplies the samplers, shared constants and cached kernels from which sharpening passes are
 * assembled. Null images and samplers pass through the sampler and shape helpers as empty
 * references, so callers can chain them without testing each step. pyramidLevel is the main path:
 * it runs a horizontal and then a vertical three-tap pass, growing the shape by the spacing each
 * time, and returns a sampler that can feed the next level. Format and marker objects are created
 * once and shared for the life of the process.
 */
#include "filters/processing/sharpen/sharpen_support.h"

#include <atomic>
#include <string>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/selector.h"

using filter_support::S;

namespace sharpen_support {

Ref<JXSampler> plain(JXImage* image) { return image ? JXSampler::samplerWithImage(image) : Ref<JXSampler>(); }

// Suits kernels whose taps lie whole pixels apart, where each read should return one stored pixel
// unmixed.
Ref<JXSampler> nearest(JXImage* image) {
  if (!image) return Ref<JXSampler>();
  return JXSampler::samplerWithImage_keysAndValues(image,
                                                   {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
}

Ref<JXSampler> linear(JXImage* image) {
  if (!image) return Ref<JXSampler>();
  return JXSampler::samplerWithImage_keysAndValues(image,
                                                   {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
}

// Linear filtering serves taps between pixels, and clamping gives taps beyond the border the
// nearest edge pixel.
Ref<JXSampler> clampLinear(JXImage* image) {
  if (!image) return Ref<JXSampler>();
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()},
              {S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
}

Ref<JXSampler> blurred(JXImage* image, MRObject* radius) {
  if (!image) return Ref<JXSampler>();
  JXGaussianBlur::classRecord();  // the blurred sampler makes it by name
  // Without a radius the copy is the image itself, so a filter that sharpens by the difference
  // from it finds no detail.
  if (!radius) return JXSampler::samplerWithImage(image);
  return JXSampler::samplerWithImage_keysAndValues(image, {{S(kJXSamplerBlur).get(), radius}});
}

Ref<JXFilterShape> definitionOf(const JXSampler* sampler) {
  return sampler ? sampler->definition() : Ref<JXFilterShape>();
}

// Empty when either shape is missing; the other one is not returned in its place.
Ref<JXFilterShape> unite(const JXFilterShape* a, const JXFilterShape* b) {
  return a && b ? a->unionWith(b) : Ref<JXFilterShape>();
}

// The pointer is borrowed: the static keeps the only reference made here, and callers must not
// release it.
MRNumber* floatFormat() {
  static MRNumber* const format = MRNumber::numberWithInt(kJXFormatRGBAf).leak();
  return format;
}

// Markers are told apart by address, so region methods must compare against these functions'
// results and not build an equal string.
MRString* markerDownsampleBlock() {
  static MRString* const marker = S("downsampleBlock").leak();
  return marker;
}
MRString* markerDownsampleCross() {
  static MRString* const marker = S("downsampleCross").leak();
  return marker;
}
// Its text is the sampler's blur key, but as user info only its identity, or its not being null,
// counts.
MRString* markerBlur() {
  static MRString* const marker = S(kJXSamplerBlur).leak();
  return marker;
}

// Stored row by row. The first row adds up to 1 and the other two to 0, so a grey has no
// chrominance. The kernel text below repeats these numbers, and the two must be changed together.
const double kRGBToYIQ[9] = {0.299,    0.587,     0.114,     0.595716, -0.274453,
                             -0.321263, 0.211456, -0.522591, 0.311135};
// The first column is all ones: with zero chrominance, each colour component equals Y.
const double kYIQToRGB[9] = {1.0, 0.956295720, 0.621024416, 1.0, -0.272122099, -0.647380597,
                             1.0, -1.106989017, 1.704614998};

namespace {

// The matrix is applied to the colour as sampled, without unpremultiplying; being linear, it
// scales with alpha and can be undone the same way.
const char kRGBToYIQSource[] =
    "kernel vec4 convertFromRGBToYIQ(sampler src) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  return vec4(dot(c.rgb, vec3(0.299, 0.587, 0.114)), dot(c.rgb, vec3(0.595716, -0.274453, -0.321263)),\n"
    "              dot(c.rgb, vec3(0.211456, -0.522591, 0.311135)), c.a);\n"
    "}\n";
const char kYIQToRGBSource[] =
    "kernel vec4 convertFromYIQToRGB(sampler src) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  return vec4(dot(c.rgb, vec3(1.0, 0.95629572, 0.621024416)), dot(c.rgb, vec3(1.0, -0.272122099, -0.647380597)),\n"
    "              dot(c.rgb, vec3(1.0, -1.106989017, 1.704614998)), c.a);\n"
    "}\n";
std::atomic<JXKernel*> rgbToYIQSlot{nullptr}, yiqToRGBSlot{nullptr};

// The position in this table is also the index of the kernel slot, so the slot arrays must have as
// many elements.
constexpr int kSpacings[6] = {1, 2, 4, 8, 16, 32};
// Static storage starts these at null, which means not made yet.
std::atomic<JXKernel*> horizSlots[6], vertSlots[6];

int spacingIndex(int n) {
  for (int i = 0; i < 6; i++)
    if (kSpacings[i] == n) return i;
  // An unlisted spacing such as 3 has no slot, and pyramidKernel answers it with null.
  return -1;
}

// The binomial pass text of spacing n along the axis "x" or "y".
std::string pyramidSource(const char* name, int n, bool horizontal) {
  // The decimal part makes the number a float literal in the kernel text: n = 4 gives the step
  // vec2(4.0, 0.0).
  const std::string d = std::to_string(n) + ".0";
  const std::string step = horizontal ? "vec2(" + d + ", 0.0)" : "vec2(0.0, " + d + ")";
  // The spacing is part of the kernel's name, as in horizBlur4. The weights 0.5 + 2 · 0.25 add up
  // to 1, so flat areas keep their value.
  return std::string("kernel vec4 ") + name + std::to_string(n) +
         "(sampler src) {\n"
         "  vec2 p = destCoord();\n"
         "  vec2 s = " + step + ";\n"
         "  return 0.5 * sample(src, samplerTransform(src, p)) + 0.25 * (sample(src, samplerTransform(src, p - s)) +\n"
         "         sample(src, samplerTransform(src, p + s)));\n"
         "}\n";
}

JXKernel* pyramidKernel(int n, bool horizontal) {
  const int i = spacingIndex(n);
  if (i < 0) return nullptr;
  std::atomic<JXKernel*>* slot = horizontal ? &horizSlots[i] : &vertSlots[i];
  // A kernel already made is returned before the text is put together again.
  if (JXKernel* k = slot->load(std::memory_order_acquire)) return k;
  const std::string source = pyramidSource(horizontal ? "horizBlur" : "vertBlur", n, horizontal);
  return JXFilterKernelFromSource(source.c_str(), slot);
}

// Luma goes into all three components and alpha becomes 1. As the colour is not unpremultiplied,
// transparent pixels count as dark.
const char kEdgesPrep[] =
    "kernel vec4 edgesPrep(sampler src) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  return vec4(y, y, y, 1.0);\n"
    "}\n";
// Sobel: gx = (right column) - (left column) with weights 1, 2, 1, gy the
// same across rows; |(gx, gy)| / 4 times the gain, held to [0, 1].
const char kFindEdges[] =
    "kernel vec4 findEdges(sampler src, float gain) {\n"
    "  vec2 p = destCoord();\n"
    "  float a = sample(src, samplerTransform(src, p + vec2(-1.0, -1.0))).r;\n"
    "  float b = sample(src, samplerTransform(src, p + vec2(0.0, -1.0))).r;\n"
    "  float c = sample(src, samplerTransform(src, p + vec2(1.0, -1.0))).r;\n"
    "  float d = sample(src, samplerTransform(src, p + vec2(-1.0, 0.0))).r;\n"
    "  float f = sample(src, samplerTransform(src, p + vec2(1.0, 0.0))).r;\n"
    "  float g = sample(src, samplerTransform(src, p + vec2(-1.0, 1.0))).r;\n"
    "  float h = sample(src, samplerTransform(src, p + vec2(0.0, 1.0))).r;\n"
    "  float i = sample(src, samplerTransform(src, p + vec2(1.0, 1.0))).r;\n"
    "  float gx = (c + 2.0 * f + i) - (a + 2.0 * d + g);\n"
    "  float gy = (g + 2.0 * h + i) - (a + 2.0 * b + c);\n"
    "  float e = clamp(sqrt(gx * gx + gy * gy) * 0.25 * gain, 0.0, 1.0);\n"
    "  return vec4(e, e, e, 1.0);\n"
    "}\n";
std::atomic<JXKernel*> edgesPrepSlot{nullptr}, findEdgesSlot{nullptr};

}  // namespace

JXKernel* rgbToYIQKernel() { return JXFilterKernelFromSource(kRGBToYIQSource, &rgbToYIQSlot); }
JXKernel* yiqToRGBKernel() { return JXFilterKernelFromSource(kYIQToRGBSource, &yiqToRGBSlot); }
JXKernel* horizBlurKernel(int n) { return pyramidKernel(n, true); }
JXKernel* vertBlurKernel(int n) { return pyramidKernel(n, false); }
JXKernel* edgesPrepKernel() { return JXFilterKernelFromSource(kEdgesPrep, &edgesPrepSlot); }
JXKernel* findEdgesKernel() { return JXFilterKernelFromSource(kFindEdges, &findEdgesSlot); }

// Makes one blur level from p. n must be one of the listed spacings, and the filter's class must
// answer both region selectors named here, such as horizBlur4ROI:destRect:userInfo: for n = 4.
Ref<JXSampler> pyramidLevel(JXFilter* filter, JXSampler* p, int n) {
  const std::string h = "horizBlur" + std::to_string(n) + "ROI:destRect:userInfo:";
  const std::string v = "vertBlur" + std::to_string(n) + "ROI:destRect:userInfo:";
  Ref<JXFilterShape> dh = definitionOf(p);
  // The taps carry colour n pixels past each side, so the shape grows by that much along this axis
  // only: 0 to 100 becomes −4 to 104 for n = 4.
  if (dh) dh = dh->insetByX(-n, 0);
  // Float pixels are needed because the chrominance of YIQ can be negative, which an unsigned
  // 8-bit format would cut off.
  Ref<JXImage> hn = filter->apply(horizBlurKernel(n),
                                  {p, S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(dh.get()),
                                   S(kJXApplyOptionFormat).get(), floatFormat(), nullptr},
                                  MRSelectorRegisterName(h.c_str()));
  Ref<JXSampler> sh = nearest(hn.get());
  // Starts from the horizontal result, so the final shape has grown along both axes.
  Ref<JXFilterShape> dv = definitionOf(sh.get());
  if (dv) dv = dv->insetByX(0, -n);
  Ref<JXImage> vn = filter->apply(vertBlurKernel(n),
                                  {sh.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(dv.get()),
                                   S(kJXApplyOptionFormat).get(), floatFormat(), nullptr},
                                  MRSelectorRegisterName(v.c_str()));
  return nearest(vn.get());
}

}  // namespace sharpen_support
