/*
 * Registers the generator filters with the runtime, describes their attributes and renders them.
 * For the kernel-based ones, outputImage() condenses the input ivars into a few vectors or
 * numbers, pairs a kernel source with its slot and hands the lot to apply(); the result goes back
 * autoreleased. Checkerboard and stripes share pattern(), while the disc, rectangle and wheel also
 * pass a domain derived from the same numbers as the kernel arguments, so fade and domain have to
 * change together. The constant colour wraps a colour directly, and the random field drives a
 * JXAffineTile filter. The slots are shared by the instances of a class.
 */
#include "filters/generators/jx_shape_generators.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// Expands to a statement on a variable that must be called cls, so it works only inside a
// registration lambda whose parameter has that name.
#define HV_OUTPUT(NAME) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

// The ivar strings here have to match the keys used in customAttributes(), since an attribute
// entry is tied to its input by name alone. The third argument is an Objective-C style type
// encoding naming the object class.
MR_DEFINE_CLASS(JXConstantColorGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXConstantColorGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_OUTPUT(JXConstantColorGenerator);
})
#define HV_PATTERN_IVARS(NAME)                                          \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                    \
    MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\""); \
    MRAddIvar<&NAME::inputColor0>(cls, "inputColor0", "@\"JXColor\""); \
    MRAddIvar<&NAME::inputColor1>(cls, "inputColor1", "@\"JXColor\""); \
    MRAddIvar<&NAME::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");   \
    MRAddIvar<&NAME::inputSharpness>(cls, "inputSharpness", "@\"MRNumber\""); \
    HV_OUTPUT(NAME);                                                    \
  })
HV_PATTERN_IVARS(JXCheckerboardGenerator)
HV_PATTERN_IVARS(JXStripesGenerator)
#undef HV_PATTERN_IVARS
MR_DEFINE_CLASS(JXCircleGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCircleGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  MRAddIvar<&JXCircleGenerator::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXCircleGenerator::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXCircleGenerator::inputEdgeBlur>(cls, "inputEdgeBlur", "@\"MRNumber\"");
  HV_OUTPUT(JXCircleGenerator);
})
MR_DEFINE_CLASS(JXRectangleGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRectangleGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  // Holds x, y, width and height in that order; outputImage() reads the components by index.
  MRAddIvar<&JXRectangleGenerator::inputRectangle>(cls, "inputRectangle", "@\"JXVector\"");
  MRAddIvar<&JXRectangleGenerator::inputEdgeBlur>(cls, "inputEdgeBlur", "@\"MRNumber\"");
  HV_OUTPUT(JXRectangleGenerator);
})
MR_DEFINE_CLASS(JXColorWheelGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXColorWheelGenerator::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXColorWheelGenerator::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXColorWheelGenerator::inputBrightness>(cls, "inputBrightness", "@\"MRNumber\"");
  MRAddIvar<&JXColorWheelGenerator::inputSaturation>(cls, "inputSaturation", "@\"MRNumber\"");
  HV_OUTPUT(JXColorWheelGenerator);
  // The trailing colon belongs to the selector: it stands for the one point argument.
  cls->addMethod(MR_SELECTOR("createColorAtPoint:"), MRImplementation<&JXColorWheelGenerator::createColorAtPoint>());
})
MR_DEFINE_CLASS(JXRandomGenerator, JXFilter, [](MRClass* cls) { HV_OUTPUT(JXRandomGenerator); })
#undef HV_OUTPUT

namespace {

// One axis of the patterns: v = |fract(d·f + 1/4) - 1/2| runs 0 ... 1/2 and
// crosses 1/4 on every cell border (each cell 1/(2f) wide); the weight of
// the second colour is v·2k + (1 - k)/2 (p = (f, 2k, (1 - k)/2, 0))
// clamped to 0 ... 1: a ramp as wide as the cell at k = 1, a step at
// k = 100000.
#define HV_PATTERN_AXIS(D, W)                                       \
  "  float hv_q" W " = " D " * p.x + 0.25;\n"                       \
  "  float hv_v" W " = abs(hv_q" W " - floor(hv_q" W ") - 0.5);\n"   \
  "  float " W " = clamp(hv_v" W " * p.y + p.z, 0.0, 1.0);\n"
// The products of (2·weight - 1) act as a sign rule: equal weights on both axes give the first
// colour and opposite ones the second. For wx = wy = 0, w = 0.5 - 0.5 = 0; for wx = 1 and wy = 0,
// w = 0.5 + 0.5 = 1. On a border one factor is 0, so w is 0.5, an even mix.
const char kCheckerboard[] =
    "kernel vec4 checkerboard(vec2 c, __color c0, __color c1, vec4 p) {\n"
    "  vec2 d = destCoord() - c;\n"
    HV_PATTERN_AXIS("d.x", "wx")
    HV_PATTERN_AXIS("d.y", "wy")
    "  float w = 0.5 - 0.5 * (2.0 * wx - 1.0) * (2.0 * wy - 1.0);\n"
    "  return mix(c0, c1, w);\n"
    "}\n";
// Only x matters, so the bands run vertically. The centre lies on a border, not in the middle of a
// band: d.x = 0 gives v = 0.25 and thus an even mix.
const char kStripes[] =
    "kernel vec4 stripes(vec2 c, __color c0, __color c1, vec4 p) {\n"
    "  vec2 d = destCoord() - c;\n"
    HV_PATTERN_AXIS("d.x", "wx")
    "  return mix(c0, c1, wx);\n"
    "}\n";
#undef HV_PATTERN_AXIS
// The colour inside radius re.x, fading to nothing over 1/re.y about it;
// an edge of 0 (an infinite reciprocal) is a hard rim, half covered on it.
const char kCircle[] =
    "kernel vec4 circle(vec2 c, vec2 re, __color color) {\n"
    "  float k = min(re.y, 1.0e30);\n"
    "  float a = clamp((re.x - length(destCoord() - c)) * k + 0.5, 0.0, 1.0);\n"
    "  return color * a;\n"
    "}\n";
// Each edge value is 0.5 on its edge and grows by 1 for every edge width
// outward; the cover is the least of 1 - value over the four edges.
const char kRectangle[] =
    "kernel vec4 rectangle(vec4 slopes, vec4 offsets, __color color) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 v = slopes * vec4(p.x, p.x, p.y, p.y) + offsets;\n"
    "  vec4 a = clamp(1.0 - v, 0.0, 1.0);\n"
    "  return color * min(min(a.x, a.y), min(a.z, a.w));\n"
    "}\n";
// Hue by the angle about the centre (red at angle 0), value the
// brightness, saturation the distance times the rate (at most 1); a disc of
// radius r with a rim one pixel wide.
const char kColorWheel[] =
    "kernel vec4 colorWheel(vec2 c, float r, float brightness, float rate) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float l = length(d);\n"
    "  float n = (rate == rate) ? clamp(rate, -1.0e30, 1.0e30) : 0.0;\n"
    "  float s = clamp(l * n, 0.0, 1.0);\n"
    "  float h = atan(d.y, d.x) * 0.15915494309189535;\n"
    "  vec3 k = h + vec3(1.0, 0.6666666666666666, 0.3333333333333333);\n"
    "  vec3 rgb = clamp(abs((k - floor(k)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);\n"
    "  vec3 col = brightness * mix(vec3(1.0, 1.0, 1.0), rgb, s);\n"
    "  float a = clamp(r - l + 0.5, 0.0, 1.0);\n"
    "  return vec4(col * a, a);\n"
    "}\n";

// One slot per kernel source, null at the start. Source and slot travel as separate arguments and
// nothing here checks that they belong together, so a new kernel needs a slot of its own.
std::atomic<JXKernel*> checkerboardSlot{nullptr}, stripesSlot{nullptr}, circleSlot{nullptr}, rectangleSlot{nullptr},
    colorWheelSlot{nullptr};

// Gives an attribute entry that holds a default but no type key.
Ref<MRDictionary> colorDefault(double r, double g, double b) {
  Ref<JXColor> color = JXColor::colorWithRed(r, g, b);
  return MRDictionary::dictionaryWithPairs({{S(kJXAttributeDefault).get(), color.get()}});
}

// Renders both two-colour patterns. The source must declare its parameters as centre, first
// colour, second colour and the vec4 p, because the arguments are passed by position. No domain is
// given, unlike for the disc, rectangle and wheel.
MRObject* pattern(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXVector* centre, JXColor* c0,
                  JXColor* c1, const MRNumber* width, const MRNumber* sharpness) {
  if (filter_support::hasNonFiniteNumber(filter)) return nullptr;
  const float w = floatOf(width);
  JXColor* second = c1;
  // Equals 1 / (2 · 1e-6), the frequency at the threshold width. It stays in force only when both
  // colours are the same, so the cells it would draw don't show.
  float f = 500000;
  // A width within a millionth of 0 has no cells: one colour.
  if (!(std::fabs(static_cast<double>(w)) <= 1e-6)) {
    // One period is two cells, hence the doubled width: 80 gives 1/160 = 0.00625. A negative width
    // mirrors the pattern about the centre, which swaps the colours of the stripes but leaves the
    // checkerboard as it is.
    f = 1.0f / (w + w);
  } else {
    // Mixing the first colour with itself gives a plain field through the same kernel and avoids
    // dividing by a width of 0.
    second = c0;
  }
  // fmax picks the numeric operand when the other is NaN, so the sharpness ends up in 0 ... 1
  // whatever comes in.
  const float s = std::fmin(std::fmax(floatOf(sharpness), 0.0f), 1.0f);
  // The constant just above 1 keeps the divisor positive at full sharpness: s = 1 gives k of about
  // 100000, s = 0.5 about 2 and s = 0 about 1. The subtraction is done in double because the
  // remainder at s = 1 is only 0.00001.
  const float k = static_cast<float>(1.0 / (1.00001 - s));
  // With k = 2 the weight is 4v - 0.5, which climbs from 0 at v = 0.125 to 1 at v = 0.375. At
  // width 80 that is a ramp 40 wide, half a cell.
  Ref<JXVector> p = JXVector::vectorWithX(f, 2 * k, (1 - k) * 0.5f, 0);
  return filter_support::autoreleased(
      filter->apply(JXFilterKernelFromSource(source, slot), {centre, c0, second, p.get(), nullptr}));
}

// Shared by both pattern classes. Width has slider limits but no minimum, so negative widths
// aren't ruled out by the attributes; inputCenter has no entry.
Ref<MRDictionary> patternAttributes() {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor0").get(), colorDefault(1, 1, 1).get()},
      {S("inputColor1").get(), colorDefault(0, 0, 0).get()},
      {S("inputWidth").get(), numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 80},
                                                                          {kJXAttributeSliderMin, 0},
                                                                          {kJXAttributeSliderMax, 800}})
                                  .get()},
      {S("inputSharpness").get(), numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                                            {kJXAttributeMin, 0},
                                                                            {kJXAttributeMax, 1},
                                                                            {kJXAttributeSliderMin, 0},
                                                                            {kJXAttributeSliderMax, 1}})
                                      .get()},
  });
}

Ref<MRDictionary> edgeBlurAttributes() {
  return numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 1},
                                                     {kJXAttributeIdentity, 1},
                                                     {kJXAttributeMin, 0},
                                                     {kJXAttributeSliderMin, 0},
                                                     {kJXAttributeSliderMax, 100}});
}

}  // namespace

Ref<MRDictionary> JXConstantColorGenerator::customAttributes() const {
  // The Ref temporaries behind these get() calls live until the end of the full expression, so the
  // raw pointers stay valid throughout the dictionary call. The larger tables below lean on the
  // same rule.
  return MRDictionary::dictionaryWithPairs({{S("inputColor").get(), colorDefault(1, 0, 0).get()}});
}

MRObject* JXConstantColorGenerator::outputImage() {
  // A missing colour yields no image rather than a default one; the red in customAttributes() is
  // not consulted here.
  if (filter_support::hasNonFiniteNumber(this) || !inputColor) return nullptr;
  return filter_support::autoreleased(JXImage::imageWithColor(inputColor.get()));
}

Ref<MRDictionary> JXCheckerboardGenerator::customAttributes() const { return patternAttributes(); }
Ref<MRDictionary> JXStripesGenerator::customAttributes() const { return patternAttributes(); }

// Differs from the stripes only in source and slot; a change to the shared inputs belongs in
// pattern().
MRObject* JXCheckerboardGenerator::outputImage() {
  return pattern(this, kCheckerboard, &checkerboardSlot, inputCenter.get(), inputColor0.get(), inputColor1.get(),
                 inputWidth.get(), inputSharpness.get());
}

MRObject* JXStripesGenerator::outputImage() {
  return pattern(this, kStripes, &stripesSlot, inputCenter.get(), inputColor0.get(), inputColor1.get(),
                 inputWidth.get(), inputSharpness.get());
}

Ref<MRDictionary> JXCircleGenerator::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor").get(), colorDefault(1, 1, 1).get()},
      {S("inputRadius").get(), numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 300},
                                                                           {kJXAttributeMin, 0},
                                                                           {kJXAttributeSliderMin, 0},
                                                                           {kJXAttributeSliderMax, 1000}})
                                   .get()},
      {S("inputEdgeBlur").get(), edgeBlurAttributes().get()},
  });
}

MRObject* JXCircleGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float e = floatOf(inputEdgeBlur.get()), r = floatOf(inputRadius.get());
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  // The fade is centred on the rim, so half of the blur lies outside the radius and the domain has
  // to reach that far.
  const float half = e * -0.5f;
  const float side = e + (r + r);
  // With radius 300 and blur 1 the square starts 300.5 before the centre and is 601 wide, ending
  // where the kernel's cover reaches 0.
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(cx - r + half, cy - r + half, side, side));
  // A blur of 0 gives an infinite reciprocal under IEEE division. The kernel caps it at 1.0e30, so
  // on the rim 0 · k stays 0 and the cover 0.5 instead of becoming NaN.
  Ref<JXVector> re = JXVector::vectorWithX(r, 1.0 / static_cast<double>(e));
  // Kernel arguments come first, in the order of the kernel's parameters; then the definition key
  // with its domain, and a null that closes the list.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kCircle, &circleSlot),
                           {inputCenter.get(), re.get(), inputColor.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXRectangleGenerator::customAttributes() const {
  Ref<JXVector> rect = JXVector::vectorWithX(0, 0, 300, 300);
  Ref<MRDictionary> rectangle = MRDictionary::dictionaryWithPairs(
      {{S(kJXAttributeType).get(), S(kJXAttributeTypeRectangle).get()}, {S(kJXAttributeDefault).get(), rect.get()}});
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor").get(), colorDefault(1, 1, 1).get()},
      {S("inputRectangle").get(), rectangle.get()},
      {S("inputEdgeBlur").get(), edgeBlurAttributes().get()},
  });
}

MRObject* JXRectangleGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float e = floatOf(inputEdgeBlur.get());
  // Slope of the edge ramp per unit of distance. A blur of 0 takes a finite steep slope, a ramp
  // 0.00001 wide, because an infinite one would turn the offsets into infinities or NaN.
  const float q = e == 0 ? 100000.0f : 1.0f / e;
  const double x = component(inputRectangle.get(), 0), y = component(inputRectangle.get(), 1);
  const double w = component(inputRectangle.get(), 2), h = component(inputRectangle.get(), 3);
  const double qd = q;
  Ref<JXVector> slopes = JXVector::vectorWithX(-q, q, -q, q);
  // For the default 0, 0, 300, 300 and blur 1 the offsets are 0.5, -299.5, 0.5, -299.5. At p.x =
  // 300 the right edge value is 300 - 299.5 = 0.5, half covered; at 300.5 it is 1 and the cover is
  // 0.
  Ref<JXVector> offsets = JXVector::vectorWithX(x * qd + 0.5, 0.5 - (x + w) * qd, y * qd + 0.5, 0.5 - (y + h) * qd);
  // A negative inset widens the rectangle by half the blur on each side, matching the outer half
  // of the ramp.
  const double grow = static_cast<double>(-e) * 0.5;
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectInset(DXRectMake(x, y, w, h), grow, grow));
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kRectangle, &rectangleSlot),
                           {slopes.get(), offsets.get(), inputColor.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXColorWheelGenerator::customAttributes() const {
  // There is no upper limit besides the slider's. The kernel clamps the saturation it derives, so
  // 2 merely reaches full colour at half the radius, while brightness above 1 does scale the
  // colour further.
  auto scalar = [] {
    return numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                     {kJXAttributeMin, 0},
                                                     {kJXAttributeSliderMin, 0},
                                                     {kJXAttributeSliderMax, 1}});
  };
  return MRDictionary::dictionaryWithPairs({
      {S("inputRadius").get(), numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 150},
                                                                           {kJXAttributeMin, 0},
                                                                           {kJXAttributeSliderMin, 0},
                                                                           {kJXAttributeSliderMax, 600}})
                                   .get()},
      {S("inputBrightness").get(), scalar().get()},
      {S("inputSaturation").get(), scalar().get()},
  });
}

MRObject* JXColorWheelGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float r = floatOf(inputRadius.get());
  const float ox = static_cast<float>(component(inputCenter.get(), 0)) - r;
  const float oy = static_cast<float>(component(inputCenter.get(), 1)) - r;
  const double side = static_cast<double>(r) + r;
  // The domain is the square around the radius itself, with no margin for the kernel's one-pixel
  // rim.
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(ox, oy, side, side));
  // Saturation gained per unit of distance: 1 over a radius of 150 gives 0.5 at distance 75. A
  // radius of 0 makes this infinite, or NaN when the saturation is 0 too; the kernel clamps the
  // former and reads the latter as 0.
  Ref<MRNumber> rate = MRNumber::numberWithFloat(floatOf(inputSaturation.get()) / r);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kColorWheel, &colorWheelSlot),
                           {inputCenter.get(), inputRadius.get(), inputBrightness.get(), rate.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

MRObject* JXColorWheelGenerator::createColorAtPoint(DXPoint) { return nullptr; }

MRObject* JXRandomGenerator::outputImage() {
  Ref<MRAffineTransform> identity = MRAffineTransform::transform();
  // The tile filter is looked up by name at run time, so the result can be null and then there is
  // no image.
  Ref<JXFilter> tile = JXFilter::filterWithName(S("JXAffineTile").get());
  if (!tile) return nullptr;
  tile->setValue_forKey(JXImage::noiseImage(), S("inputImage").get());
  tile->setValue_forKey(identity.get(), S("inputTransform").get());
  // Read only after both inputs are set, since the output is taken through key-value access from
  // the configured filter.
  Ref<MRObject> out = tile->valueForKey(S(kJXOutputImageKey).get());
  // leak() makes the Ref give up its reference without releasing it, and autorelease() hands that
  // reference to the pool; otherwise the image would be released when out leaves scope.
  return out ? out.leak()->autorelease() : nullptr;
}
