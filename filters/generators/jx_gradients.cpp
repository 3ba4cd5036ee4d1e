/*
 * Draws three gradients, each from a kernel that turns a pixel's position into a blend weight
 * between two colours. Every outputImage first refuses non-finite inputs, then derives the
 * kernel's arguments and applies it. The radial and Gaussian forms also work out a bounding
 * rectangle when the outer colour leaves nothing to see, and pass it as the definition. The linear
 * form alone has state beyond its inputs, a version that decides which colour lies at which point.
 */
#include "filters/generators/jx_gradients.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// The key strings registered here are the ones customAttributes describes, so a renamed input has
// to change in both places.
MR_DEFINE_CLASS(JXLinearGradient, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLinearGradient::inputPoint0>(cls, "inputPoint0", "@\"JXVector\"");
  MRAddIvar<&JXLinearGradient::inputPoint1>(cls, "inputPoint1", "@\"JXVector\"");
  MRAddIvar<&JXLinearGradient::inputColor0>(cls, "inputColor0", "@\"JXColor\"");
  MRAddIvar<&JXLinearGradient::inputColor1>(cls, "inputColor1", "@\"JXColor\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXLinearGradient::outputImage>());
})
MR_DEFINE_CLASS(JXRadialGradient, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRadialGradient::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXRadialGradient::inputRadius0>(cls, "inputRadius0", "@\"MRNumber\"");
  MRAddIvar<&JXRadialGradient::inputRadius1>(cls, "inputRadius1", "@\"MRNumber\"");
  MRAddIvar<&JXRadialGradient::inputColor0>(cls, "inputColor0", "@\"JXColor\"");
  MRAddIvar<&JXRadialGradient::inputColor1>(cls, "inputColor1", "@\"JXColor\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRadialGradient::outputImage>());
})
MR_DEFINE_CLASS(JXGaussianGradient, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXGaussianGradient::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXGaussianGradient::inputColor0>(cls, "inputColor0", "@\"JXColor\"");
  MRAddIvar<&JXGaussianGradient::inputColor1>(cls, "inputColor1", "@\"JXColor\"");
  MRAddIvar<&JXGaussianGradient::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGaussianGradient::outputImage>());
})

namespace {

// b at p0, a at p1, by the projection of the point onto the line, clamped
// at both ends; two equal points give b everywhere.
const char kAxial[] =
    "kernel vec4 colorAxialShading(vec2 p0, vec2 p1, __color a, __color b) {\n"
    "  vec2 d = p1 - p0;\n"
    "  float t = clamp(dot(destCoord() - p0, d) / max(dot(d, d), 1.0e-30), 0.0, 1.0);\n"
    "  return mix(b, a, t);\n"
    "}\n";
// c0 at ramp 0, c1 at ramp 1, the ramp d·ramp.x + ramp.y of the distance d
// clamped to 0 ... 1 (a ramp without a value reads as 0).
const char kRadial[] =
    "kernel vec4 colorRadialShading(vec2 c, vec2 ramp, __color c0, __color c1) {\n"
    "  float v = length(destCoord() - c) * ramp.x + ramp.y;\n"
    "  v = (v == v) ? v : 0.0;\n"
    "  return mix(c0, c1, clamp(v, 0.0, 1.0));\n"
    "}\n";
// c0 at the centre to c1 outward by exp(-(d/r)²·ln 256): 1/256 of the
// centre colour left at the radius. A radius of 0 (an infinite
// reciprocal) is the centre colour at the centre alone.
const char kGaussianDot[] =
    "kernel vec4 gaussianDot(vec2 c, __color c0, __color c1, float k) {\n"
    "  float x = length(destCoord() - c) * min(abs(k), 1.0e30);\n"
    "  float w = exp(-min(x * x, 1000.0) * 5.545177444479562);\n"
    "  return mix(c1, c0, w);\n"
    "}\n";

// One slot for each kernel source, passed along with that source whenever the kernel is asked for.
std::atomic<JXKernel*> axialSlot{nullptr}, radialSlot{nullptr}, gaussianSlot{nullptr};

// Gives the default alone, with no attribute type.
Ref<MRDictionary> colorDefault(double r, double g, double b, double a) {
  Ref<JXColor> color = JXColor::colorWithRed(r, g, b, a);
  return MRDictionary::dictionaryWithPairs({{S(kJXAttributeDefault).get(), color.get()}});
}

// No maximum is entered, so 800 limits the slider and not the value.
Ref<MRDictionary> radius(double value) {
  return numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, value},
                                                     {kJXAttributeMin, 0},
                                                     {kJXAttributeSliderMin, 0},
                                                     {kJXAttributeSliderMax, 800}});
}

// A missing colour counts as fully transparent, which lets the radial gradient be bounded without
// it.
float alphaOf(const JXColor* c) { return c ? static_cast<float>(c->alpha()) : 0.0f; }

}  // namespace

// Examples: 5 and −1 become 1, 0 stays 0, and −3 stays −3. outputImage compares with 0 alone, so a
// kept −3 draws like version 1.
bool JXLinearGradient::initWithCompatibilityVersion(int32_t version) {
  filterVersion = version > 1 || version == -1 ? 1 : version;
  return true;
}

Ref<JXFilter> JXLinearGradient::_provideFilterCopyWithZone() const {
  Ref<JXLinearGradient> copy = MRMake<JXLinearGradient>();
  // A new object starts at version 1; without this call a copy of a version 0 gradient would come
  // out with its colours exchanged. The stored version passes through unchanged, having been
  // normalised before.
  copy->initWithCompatibilityVersion(filterVersion);
  return Ref<JXFilter>(copy.get());
}

Ref<MRDictionary> JXLinearGradient::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputPoint0").get(), filter_support::positionAttribute(0, 0).get()},
      {S("inputPoint1").get(), filter_support::positionAttribute(200, 200).get()},
      {S("inputColor0").get(), colorDefault(1, 1, 1, 1).get()},
      {S("inputColor1").get(), colorDefault(0, 0, 0, 1).get()},
  });
}

MRObject* JXLinearGradient::outputImage() {
  // The result here is null, where filters with an input image hand that image back.
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  // Version 0 lands each colour on the other end of the line.
  JXColor* a = filterVersion == 0 ? inputColor0.get() : inputColor1.get();
  // The kernel puts b at inputPoint0 and a at inputPoint1. In version 1, with points (0, 0) and
  // (200, 200), the pixel position (50, 50) gives t = 20000 / 80000 = 0.25, so three quarters of
  // inputColor0 and one quarter of inputColor1.
  JXColor* b = filterVersion == 0 ? inputColor1.get() : inputColor0.get();
  return filter_support::autoreleased(
      apply(JXFilterKernelFromSource(kAxial, &axialSlot), {inputPoint0.get(), inputPoint1.get(), a, b, nullptr}));
}

Ref<MRDictionary> JXRadialGradient::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputRadius0").get(), radius(5).get()},
      {S("inputRadius1").get(), radius(100).get()},
      {S("inputColor0").get(), colorDefault(1, 1, 1, 1).get()},
      {S("inputColor1").get(), colorDefault(0, 0, 0, 1).get()},
  });
}

MRObject* JXRadialGradient::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  float r0 = floatOf(inputRadius0.get()), r1 = floatOf(inputRadius1.get());
  // Equal radii end 0.001 apart, r0 the smaller: a hard circle.
  if (static_cast<double>(std::fabs(r0 - r1)) < 0.001) {
    // The smaller radius moves down, and r0 does on a tie: 50 and 50 become about 49.999 and 50.
    // The gap keeps the span below from being 0, which would make the ramp infinite.
    if (r0 > r1)
      r1 = static_cast<float>(static_cast<double>(r1) - 0.001);
    else
      r0 = static_cast<float>(static_cast<double>(r0) - 0.001);
  }
  // The ramp holds its end value beyond the bigger circle, so the colour that belongs to the
  // bigger radius fills the outside.
  const JXColor* outer = r0 > r1 ? inputColor0.get() : inputColor1.get();
  Ref<JXFilterShape> domain;
  // A transparent outside bounds the image by the bigger circle.
  if (alphaOf(outer) == 0) {
    // The floor of 0 keeps two negative radii from giving a rectangle of negative size. Radii 5
    // and 100 about (100, 100) give the rectangle from (0, 0) to (200, 200).
    const float R = std::fmax(std::fmax(r0, r1), 0.0f);
    const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
    domain = JXFilterShape::shapeWithRect(DXRectMake(cx - R, cy - R, R + R, R + R));
  }
  const float span = r1 - r0;
  // Slope and offset of the ramp over distance. Radii 5 and 100 give 1/95 and −5/95: distance 5
  // yields 0, 52.5 yields 0.5 and 100 yields 1. With r0 the bigger the slope turns negative and
  // the same formula holds.
  Ref<JXVector> ramp = JXVector::vectorWithX(1.0f / span, -r0 / span);
  JXKernel* kernel = JXFilterKernelFromSource(kRadial, &radialSlot);
  // The definition key and its shape are added as a pair or not at all. Without them the outer
  // colour is not cut off at the circle.
  Ref<JXImage> out =
      domain ? apply(kernel, {inputCenter.get(), ramp.get(), inputColor0.get(), inputColor1.get(),
                              S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr})
             : apply(kernel, {inputCenter.get(), ramp.get(), inputColor0.get(), inputColor1.get(), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXGaussianGradient::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor0").get(), colorDefault(1, 1, 1, 1).get()},
      {S("inputColor1").get(), colorDefault(0, 0, 0, 0).get()},
      {S("inputRadius").get(), radius(300).get()},
  });
}

MRObject* JXGaussianGradient::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float r = floatOf(inputRadius.get());
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXFilterShape> domain;
  if (const JXColor* c = inputColor1.get()) {
    // The test is stricter than the radial one: all four components must be 0, so a colour of red
    // 1 and alpha 0 leaves the image unbounded. A missing colour also leaves it unbounded, as this
    // block is skipped.
    const float sum = std::fabs(static_cast<float>(c->red())) + std::fabs(static_cast<float>(c->green())) +
                      std::fabs(static_cast<float>(c->blue())) + std::fabs(static_cast<float>(c->alpha()));
    // At the radius the centre colour has fallen to 1/256, less than one step of an 8-bit channel,
    // so the cut hardly shows. Radius 300 gives a 600 by 600 square.
    if (sum == 0) domain = JXFilterShape::shapeWithRect(DXRectMake(cx - r, cy - r, r + r, r + r));
  }
  // The reciprocal travels as a vector of one component and fills the kernel's float k. Radius 0
  // makes it infinite, which the kernel caps at 1.0e30. At half the radius the weight is exp(−0.25
  // · ln 256) = 0.25.
  Ref<JXVector> k = JXVector::vectorWithX(1.0f / r);
  JXKernel* kernel = JXFilterKernelFromSource(kGaussianDot, &gaussianSlot);
  Ref<JXImage> out =
      domain ? apply(kernel, {inputCenter.get(), inputColor0.get(), inputColor1.get(), k.get(),
                              S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr})
             : apply(kernel, {inputCenter.get(), inputColor0.get(), inputColor1.get(), k.get(), nullptr});
  return filter_support::autoreleased(out);
}
