/*
 * Tiles an image over the plane, lays guide lines over an image and cuts an image to a ball, with
 * the per-pixel work done by kernels held here as source text. Each outputImage turns its inputs
 * into samplers and vectors, gets its kernel through a static slot and applies it, so the argument
 * order must match the kernel's signature. The two tiling filters share one apply step and one
 * region helper, and send the tile a second time as user info so that the region callback can find
 * it. The guide lines are drawn in up to four passes, each reading the result of the one before. A
 * missing image or kernel ends in a null result.
 */
#include "uibundle/filters/pattern_filters.h"

#include <atomic>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_color.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The member's own name is stringised into the ivar name, so renaming a member also renames the
// key it is set by. The same spelling is repeated by hand in customAttributes and has to follow.
#define HV_IVAR(CLASS, NAME, TYPE) MRAddIvar<&CLASS::NAME>(cls, #NAME, TYPE)
#define HV_OUTPUT(CLASS) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&CLASS::outputImage>())

MR_DEFINE_CLASS(JXPatternRepeat, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXPatternRepeat, inputImage, "@\"JXImage\"");
  HV_IVAR(JXPatternRepeat, inputScale, "@\"MRNumber\"");
  HV_IVAR(JXPatternRepeat, inputCenter, "@\"JXVector\"");
  HV_OUTPUT(JXPatternRepeat);
  // The selector text must stay equal to the one outputImage hands to apply. Its userInfo part is
  // what gives the callback the tile's sampler as third argument.
  cls->addMethod(MR_SELECTOR("patternRepeat3ROI:forRect:userInfo:"),
                 MRImplementation<&JXPatternRepeat::patternRepeat3ROI>());
})
MR_DEFINE_CLASS(JXPatternFill, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXPatternFill, inputImage, "@\"JXImage\"");
  HV_OUTPUT(JXPatternFill);
  cls->addMethod(MR_SELECTOR("patternRepeat2ROI:forRect:userInfo:"),
                 MRImplementation<&JXPatternFill::patternRepeat2ROI>());
})
MR_DEFINE_CLASS(JXChopLines, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXChopLines, inputImage, "@\"JXImage\"");
  HV_IVAR(JXChopLines, inputChopType, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputPoint1, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputPoint2, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputPoint3, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputPoint4, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputLabelPoint1, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputLabelPoint2, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputLabelBaseline, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputHorizontal, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputDurnelPoint1, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputDurnelPoint2, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputFigurePoint1, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputFigurePoint2, "@\"JXVector\"");
  HV_IVAR(JXChopLines, inputDisplayChopLines, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputDisplayLabelRectangle, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputDisplayDurnelRectangle, "@\"MRNumber\"");
  HV_IVAR(JXChopLines, inputDisplayFigureRectangle, "@\"MRNumber\"");
  HV_OUTPUT(JXChopLines);
})
MR_DEFINE_CLASS(JXCropAlphaFilter, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXCropAlphaFilter, inputImage, "@\"JXImage\"");
  HV_IVAR(JXCropAlphaFilter, inputBallCenter, "@\"JXVector\"");
  HV_IVAR(JXCropAlphaFilter, inputBallRadius, "@\"MRNumber\"");
  HV_OUTPUT(JXCropAlphaFilter);
})
#undef HV_IVAR
#undef HV_OUTPUT

namespace {

// q = p·K + O counts tile periods from the anchor; its fraction times the
// tile size Z is the place between the tile's first and last pixel centre.
// A position that is not finite (a one-pixel tile, a scale of 0) samples
// far away, where the clamped sampler reads the tile's edge.
#define HV_PATTERN_KERNEL(NAME)                                                             \
  "kernel vec4 " NAME "(sampler tile, vec2 step, vec2 offset, vec2 size) {\n"               \
  "  vec2 q = destCoord() * step + offset;\n"                                               \
  HV_KERNEL_SAFE_POINT("samplerOrigin(tile) + 0.5 + fract(q) * size", "at", "1e6")          \
  "  vec4 r = sample(tile, samplerTransform(tile, at));\n"                                   \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                           \
  "  return rc;\n"                                                                          \
  "}\n"
// Both kernels have the same body and differ in name alone; the scale and the anchor reach them
// through step and offset. Trace for an 11-pixel-wide tile at scale 2 anchored at x = 30: step is
// 1/20 and offset −1.5, so x = 45 gives q = 0.75 and reads 0.5 + 0.75·10 = 8 units from the tile's
// left edge, halfway between the centres of its eighth and ninth pixels.
const char kPatternRepeat3[] = HV_PATTERN_KERNEL("patternRepeat3");
const char kPatternRepeat2[] = HV_PATTERN_KERNEL("patternRepeat2");
#undef HV_PATTERN_KERNEL

// The image with one-unit lines of the colour laid over it: a vertical
// line at each x value that XMASK selects and a horizontal one at each
// selected y value; a line's coverage falls from 1 on it to 0 one unit
// away (0 for a value that is not a number).
#define HV_CHOP_KERNEL(NAME, XMASK, YMASK)                                                    \
  "kernel vec4 " NAME "(sampler image, vec4 xs, vec4 ys, vec4 color) {\n"                       \
  "  vec2 p = destCoord();\n"                                                                   \
  "  vec4 dx = abs(vec4(p.x) - xs);\n"                                                          \
  "  vec4 dy = abs(vec4(p.y) - ys);\n"                                                          \
  "  vec4 cx = compare(dx - 1.0, 1.0 - dx, vec4(0.0)) * " XMASK ";\n"                           \
  "  vec4 cy = compare(dy - 1.0, 1.0 - dy, vec4(0.0)) * " YMASK ";\n"                           \
  "  vec4 m = max(cx, cy);\n"                                                                   \
  "  float c = max(max(m.x, m.y), max(m.z, m.w));\n"                                            \
  "  vec4 s = sample(image, samplerCoord(image));\n"                                            \
  "  vec4 r = color * c + s * (1.0 - c * color.a);\n"              \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                               \
  "  return rc;\n"                                                                              \
  "}\n"
// A mask picks which of the four x or y values may draw a line. A value whose component is 0 is
// ignored altogether, which is why callers can fill unused places with 0 without getting a line at
// coordinate 0.
#define HV_ENDS "vec4(1.0, 0.0, 0.0, 1.0)"
#define HV_ALL "vec4(1.0)"
#define HV_NONE "vec4(0.0)"
// 1: the first and fourth point (a rectangle's guides); 2: every x; 3:
// every y; 4: every x and y; 5 and 6: the rectangle with the second
// point's y or x (a label's baseline); 7: the first two points.
const char kChop1[] = HV_CHOP_KERNEL("chopLines1", HV_ENDS, HV_ENDS);
// Coverage by example: with a line at x = 10, a pixel centre at 10.5 is 0.5 away and gets half the
// colour over half of the image beneath. Where lines cross, the largest coverage is taken rather
// than the sum, so a crossing is no stronger than one line.
const char kChop2[] = HV_CHOP_KERNEL("chopLines2", HV_ALL, HV_NONE);
const char kChop3[] = HV_CHOP_KERNEL("chopLines3", HV_NONE, HV_ALL);
const char kChop4[] = HV_CHOP_KERNEL("chopLines4", HV_ALL, HV_ALL);
// The second y value carries the baseline here, so the caller must put it in that place; the
// second x value is masked out.
const char kChop5[] = HV_CHOP_KERNEL("chopLines5", HV_ENDS, "vec4(1.0, 1.0, 0.0, 1.0)");
// The same with the axes exchanged: the baseline travels as the second x value and the second y
// value is masked out.
const char kChop6[] = HV_CHOP_KERNEL("chopLines6", "vec4(1.0, 1.0, 0.0, 1.0)", HV_ENDS);
const char kChop7[] = HV_CHOP_KERNEL("chopLines7", "vec4(1.0, 1.0, 0.0, 0.0)", "vec4(1.0, 1.0, 0.0, 0.0)");
#undef HV_CHOP_KERNEL
#undef HV_ENDS
#undef HV_ALL
#undef HV_NONE

// The ball coordinate q = p·K + O (1 at the rim); the image inside the
// ball, cleared outside, the rim softened over one unit (in units of the
// radius). A point that is not a number is cleared.
const char kCropAlpha[] =
    "kernel vec4 cropAlpha(sampler image, vec2 k, vec2 o, float radius) {\n"
    "  vec2 q = destCoord() * k + o;\n"
    "  float e = (1.0 - sqrt(dot(q, q))) * radius + 0.5;\n"
    "  float c = e > 0.0 ? (e < 1.0 ? e : 1.0) : 0.0;\n"
    "  vec4 r = sample(image, samplerCoord(image)) * c;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// One slot per kernel source. The slots are static and therefore shared by every instance of the
// filters, so two different sources must never be given the same slot.
std::atomic<JXKernel*> g_repeat3{nullptr}, g_repeat2{nullptr}, g_crop{nullptr};
std::atomic<JXKernel*> g_chop[7] = {};
// Runs parallel to g_chop: kernel number k uses entry k − 1 of both arrays. A new kernel needs
// both arrays enlarged, and callers must stay within 1 to 7.
const char* const kChopSources[7] = {kChop1, kChop2, kChop3, kChop4, kChop5, kChop6, kChop7};

// Kernel k (1 … 7) of the chop lines.
JXKernel* chopKernel(int k) { return JXFilterKernelFromSource(kChopSources[k - 1], &g_chop[k - 1]); }

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The tile's sampler: linear between pixel centres, clamped at its edges.
Ref<JXSampler> tileSampler(JXImage* image) {
  // Linear filtering matters because the scaled position usually falls between two pixel centres;
  // clamping gives the far-away position of a degenerate tile an edge pixel to read. The key
  // strings are temporaries that live until the end of this full expression, so they last for the
  // whole call.
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()},
              {S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
}

// Shared by both region callbacks. The user info is expected to be the tile's sampler; a null
// pointer or an object of another class fails the cast and yields the null rectangle instead of
// being dereferenced.
DXRect tileRegion(MRObject* userInfo) {
  auto* tile = dynamic_cast<JXSampler*>(userInfo);
  const DXRect extent = tile ? tile->extent() : DXRectNull;
  return DXRectIsInfinite(extent) ? DXRectNull : material_kernels::finiteOrNull(extent);
}

// w′ = W − 1 and h′ = H − 1 of the image's extent, narrowed to single.
void tileSize(JXImage* image, float* w, float* h) {
  // One less than the pixel count, because the distance from the first pixel centre to the last is
  // what repeats: an image 11 wide gives 10. A one-pixel side gives 0, which later turns into a
  // division by zero that the kernel's position guard absorbs.
  const DXRect e = image->extent();
  *w = static_cast<float>(e.size.width - 1);
  *h = static_cast<float>(e.size.height - 1);
}

// The first four arguments follow the kernel's parameter order; the key and the second tile after
// them supply the region callback's user info, and nullptr closes the list. The selector must name
// a method registered on the class of this filter. No definition shape is passed, since the
// pattern is not confined to the tile's own area.
MRObject* pattern(JXFilter* filter, JXKernel* kernel, JXSampler* tile, JXVector* step, JXVector* offset,
                  JXVector* size, MRSelector selector) {
  if (kernel == nullptr) return nullptr;
  return autoreleased(
      filter->apply(kernel, {tile, step, offset, size, userInfoKey(), tile, nullptr}, selector));
}

}  // namespace

MRObject* JXPatternRepeat::outputImage() {
  // The scale is not required here, unlike the image and the centre: it is read through floatOf
  // below.
  if (!inputImage || !inputCenter) return nullptr;
  Ref<JXSampler> tile = tileSampler(inputImage.get());
  if (!tile) return nullptr;
  float w = 0, h = 0;
  tileSize(inputImage.get(), &w, &h);
  const float s = floatOf(inputScale.get());
  // The repeat distance in destination units along each axis. An image 11 by 21 at scale 2 repeats
  // every 20 units across and 40 units down.
  const float sx = s * w, sy = s * h;
  const float cx = static_cast<float>(inputCenter->X()), cy = static_cast<float>(inputCenter->Y());
  // Places the anchor at q = 0: at x = cx the step term and this offset cancel, so the centre of
  // the tile's first pixel lands on inputCenter and not the middle of the tile.
  Ref<JXVector> offset = JXVector::vectorWithX(-cx / sx, -cy / sy);
  // The reciprocal is taken in double from the single-precision period, while the offset above is
  // divided in single. Changing either precision can shift samples slightly far from the anchor.
  Ref<JXVector> step = JXVector::vectorWithX(1 / static_cast<double>(sx), 1 / static_cast<double>(sy));
  Ref<JXVector> size = JXVector::vectorWithX(w, h);
  return pattern(this, JXFilterKernelFromSource(kPatternRepeat3, &g_repeat3), tile.get(), step.get(), offset.get(),
                 size.get(), MR_SELECTOR("patternRepeat3ROI:forRect:userInfo:"));
}

// The index and the rectangle are ignored because the fraction in the kernel can send even a small
// destination rectangle to any part of the tile.
DXRect JXPatternRepeat::patternRepeat3ROI(int32_t, DXRect, MRObject* userInfo) { return tileRegion(userInfo); }

MRObject* JXPatternFill::outputImage() {
  if (!inputImage) return nullptr;
  Ref<JXSampler> tile = tileSampler(inputImage.get());
  if (!tile) return nullptr;
  float w = 0, h = 0;
  tileSize(inputImage.get(), &w, &h);
  // At its own size the step is one period per w units. With w = 10, x = 23 gives q = 2.3 and
  // reads 3.5 units into the tile, so an 11-pixel image repeats every 10 units and its last column
  // coincides with the next copy's first.
  Ref<JXVector> step = JXVector::vectorWithX(1 / static_cast<double>(w), 1 / static_cast<double>(h));
  Ref<JXVector> offset = JXVector::vectorWithX(0, 0), size = JXVector::vectorWithX(w, h);
  return pattern(this, JXFilterKernelFromSource(kPatternRepeat2, &g_repeat2), tile.get(), step.get(), offset.get(),
                 size.get(), MR_SELECTOR("patternRepeat2ROI:forRect:userInfo:"));
}

DXRect JXPatternFill::patternRepeat2ROI(int32_t, DXRect, MRObject* userInfo) { return tileRegion(userInfo); }

MRObject* JXChopLines::outputImage() {
  // Holds the result so far. The passes run in a fixed order (chop lines, label, durnel, figure),
  // so a later set of lines lies over an earlier one where they meet.
  Ref<JXImage> current = inputImage;
  // One pass: the current image sampled with default options under the
  // kernel's lines, defined where the current image is.
  auto pass = [&](JXKernel* kernel, double x0, double x1, double x2, double x3, double y0, double y1, double y2,
                  double y3, double r, double g, double b) -> bool {
    // Also catches a null input image, so a switched-on pass without an image makes the whole
    // result null.
    if (!current || kernel == nullptr) return false;
    Ref<JXSampler> s = JXSampler::samplerWithImage(current.get());
    if (!s) return false;
    Ref<JXVector> xs = JXVector::vectorWithX(x0, x1, x2, x3), ys = JXVector::vectorWithX(y0, y1, y2, y3);
    Ref<JXColor> colour = JXColor::colorWithRed(r, g, b, 1);
    Ref<JXFilterShape> definition = s->definition();
    // The lambda captures current by reference, so this replaces the image that the next pass
    // samples. A failed apply leaves it null and reports false, and the caller then gives up
    // instead of returning a partly drawn picture.
    current = apply(kernel, {s.get(), xs.get(), ys.get(), colour.get(), definitionKey(), definition.get(), nullptr});
    return static_cast<bool>(current);
  };
  // Points are split into separate x and y values because the kernel takes four of each rather
  // than four points.
  auto X = [](const Ref<JXVector>& v) { return component(v.get(), 0); };
  auto Y = [](const Ref<JXVector>& v) { return component(v.get(), 1); };
  if (boolOf(inputDisplayChopLines.get())) {
    const int type = inputChopType ? inputChopType->intValue() : 0;
    // Maps types 0 to 5 to kernels and leaves out 5, which serves the horizontal label below. Type
    // 4, for example, picks kernel 6: vertical lines at the first, second and fourth point,
    // horizontal ones at the first and fourth. A missing type counts as 0, and a type outside the
    // range falls back to kernel 1.
    const int kernels[6] = {1, 2, 3, 4, 6, 7};
    const int k = type >= 0 && type <= 5 ? kernels[type] : 1;
    if (!pass(chopKernel(k), X(inputPoint1), X(inputPoint2), X(inputPoint3), X(inputPoint4), Y(inputPoint1),
              Y(inputPoint2), Y(inputPoint3), Y(inputPoint4), 1, 0, 0))
      return nullptr;
  }
  if (boolOf(inputDisplayLabelRectangle.get())) {
    // The baseline is an absolute coordinate, not an offset from a label point: 3 draws its line
    // at y = 3 for a horizontal label and at x = 3 otherwise.
    const double b = floatOf(inputLabelBaseline.get());
    const bool horizontal = boolOf(inputHorizontal.get());
    const Ref<JXVector>& l1 = inputLabelPoint1;
    // Kernel and argument order must change together. Kernel 5 expects the baseline as second y,
    // kernel 6 as second x; with the two mixed up, the masks would hide the baseline and draw a
    // line at 0.
    const Ref<JXVector>& l2 = inputLabelPoint2;
    const bool ok = horizontal ? pass(chopKernel(5), X(l1), 0, 0, X(l2), Y(l1), b, 0, Y(l2), 0.5, 0.5, 1)
                               : pass(chopKernel(6), X(l1), b, 0, X(l2), Y(l1), 0, 0, Y(l2), 0.5, 0.5, 1);
    if (!ok) return nullptr;
  }
  // The pass runs only when its switch is on, thanks to the short circuit, and a failure then ends
  // the method. Kernel 1 reads the first and fourth values, so the two zeros between them draw
  // nothing.
  if (boolOf(inputDisplayDurnelRectangle.get()) &&
      !pass(chopKernel(1), X(inputDurnelPoint1), 0, 0, X(inputDurnelPoint2), Y(inputDurnelPoint1), 0, 0,
            Y(inputDurnelPoint2), 0, 0.6, 0))
    return nullptr;
  if (boolOf(inputDisplayFigureRectangle.get()) &&
      !pass(chopKernel(1), X(inputFigurePoint1), 0, 0, X(inputFigurePoint2), Y(inputFigurePoint1), 0, 0,
            Y(inputFigurePoint2), 1, 0.6, 0))
    return nullptr;
  // Reached with null only when no switch is on and there is no input image, since a failed pass
  // has already returned.
  if (!current) return nullptr;
  // Every switch off: the input object itself.
  if (current.get() == inputImage.get()) return inputImage.get();
  // A drawn image is owned by this method's local reference alone, so it is autoreleased to
  // outlive the return; the input image returned above is held by the filter's own member.
  return autoreleased(current);
}

MRObject* JXCropAlphaFilter::outputImage() {
  if (!inputImage || !inputBallCenter || !inputBallRadius) return nullptr;
  // Nearest filtering keeps each pixel's own value, so the only softening comes from the kernel's
  // coverage at the rim.
  Ref<JXSampler> nearest = JXSampler::samplerWithImage_keysAndValues(
      inputImage.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
  JXKernel* kernel = JXFilterKernelFromSource(kCropAlpha, &g_crop);
  if (!nearest || kernel == nullptr) return nullptr;
  // With the centre at (300, 300) and radius 200, the point (500, 300) gives q = (1, 0) and e =
  // 0.5, so the rim itself keeps half the image. At x = 499.5 e is 1 and the pixel is kept whole;
  // at 500.5 it is 0 and the pixel is cleared.
  const float r = floatOf(inputBallRadius.get());
  const float cx = static_cast<float>(inputBallCenter->X()), cy = static_cast<float>(inputBallCenter->Y());
  Ref<JXVector> k = JXVector::vectorWithX(1 / static_cast<double>(r), 1 / static_cast<double>(r));
  // Together with k this makes q = (p − centre) / radius. The radius is also passed on as its
  // original object, because the kernel needs it to turn the distance from the rim back into
  // units.
  Ref<JXVector> o = JXVector::vectorWithX(-cx / r, -cy / r);
  // The result is defined where the image is, not where the ball is, so a ball reaching past the
  // image adds no pixels there.
  Ref<JXFilterShape> definition = nearest->definition();
  return autoreleased(apply(kernel, {nearest.get(), k.get(), o.get(), inputBallRadius.get(), definitionKey(),
                                     definition.get(), nullptr}));
}

Ref<MRDictionary> JXPatternRepeat::customAttributes() const { return filterAttributes("Pattern Repeat", {}, {}); }
Ref<MRDictionary> JXPatternFill::customAttributes() const { return filterAttributes("Pattern Fill", {}, {}); }

// The small lambdas build a fresh entry for each input, so no two inputs share a dictionary. The
// flags have a default of 1 but an identity of 0, the value at which no lines are drawn. The
// slider maximum of 5 for the chop type matches the last index of the table in outputImage.
Ref<MRDictionary> JXChopLines::customAttributes() const {
  auto position = [] { return vectorEntry(kJXAttributeTypePosition, {0, 0}); };
  auto flag = [] {
    return numberEntry(kJXAttributeTypeBoolean, {{kJXAttributeDefault, 1},
                                                 {kJXAttributeIdentity, 0},
                                                 {kJXAttributeMin, 0},
                                                 {kJXAttributeSliderMin, 0},
                                                 {kJXAttributeSliderMax, 1}});
  };
  return filterAttributes(
      "Chop Lines", {},
      {{"inputPoint1", position()},
       {"inputPoint2", position()},
       {"inputPoint3", position()},
       {"inputPoint4", position()},
       {"inputChopType", numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                              {kJXAttributeIdentity, 0},
                                                              {kJXAttributeMin, 0},
                                                              {kJXAttributeSliderMin, 0},
                                                              {kJXAttributeSliderMax, 5}})},
       {"inputLabelPoint1", position()},
       {"inputLabelPoint2", position()},
       {"inputLabelBaseline", numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 3},
                                                                   {kJXAttributeIdentity, 3},
                                                                   {kJXAttributeMin, -100},
                                                                   {kJXAttributeSliderMin, -100},
                                                                   {kJXAttributeSliderMax, 100}})},
       {"inputHorizontal", flag()},
       {"inputDurnelPoint1", position()},
       {"inputDurnelPoint2", position()},
       {"inputFigurePoint1", position()},
       {"inputFigurePoint2", position()},
       {"inputDisplayChopLines", flag()},
       {"inputDisplayLabelRectangle", flag()},
       {"inputDisplayDurnelRectangle", flag()},
       {"inputDisplayFigureRectangle", flag()}});
}

Ref<MRDictionary> JXCropAlphaFilter::customAttributes() const {
  // The declared minimum of 1 keeps the radius, a divisor in outputImage, away from 0 for a host
  // that honours it.
  return filterAttributes("JXCropAlphaFilter", {kJXCategoryStylize, kJXCategoryVideo, kJXCategoryStillImage},
                          {{"inputBallRadius", numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 200},
                                                                                    {kJXAttributeMin, 1},
                                                                                    {kJXAttributeSliderMin, 1},
                                                                                    {kJXAttributeSliderMax, 1000}})},
                           {"inputBallCenter", vectorEntry(kJXAttributeTypePosition, {300, 300})}});
}
