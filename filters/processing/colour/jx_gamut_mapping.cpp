#include "filters/processing/colour/jx_gamut_mapping.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

#define HV_GAMUT_CLASS(NAME, MORE)                                                       \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                     \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                     \
    MORE;                                                                                \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());  \
  })

HV_GAMUT_CLASS(JXGamutClamp, {})
HV_GAMUT_CLASS(JXGamutAlarm, {})
HV_GAMUT_CLASS(JXGamutRollOff,
               (MRAddIvar<&JXGamutRollOff::inputBreakpoint>(cls, "inputBreakpoint", "@\"MRNumber\"")))
HV_GAMUT_CLASS(JXDesaturateGamutMapping, {})
HV_GAMUT_CLASS(JXLuminanceGamutMapping, {})
#undef HV_GAMUT_CLASS

namespace {

// All kernels work on the unpremultiplied colour and premultiply the
// result by the pixel's alpha; luma is Rec. 709.
#define HV_READ "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"

// Colour and alpha clamped into [0, 1].
const char kGamutClamp[] =
    "kernel vec4 gamutClamp(sampler src) {\n" HV_READ
    "  return premultiply(clamp(p, 0.0, 1.0));\n"
    "}\n";
// Magenta where a component lies outside [0, 1] by more than the rounding
// of an unpremultiplied 8-bit pixel (1e-5); the colour unchanged elsewhere.
const char kGamutAlarm[] =
    "kernel vec4 gamutAlarm(sampler src) {\n" HV_READ
    "  float lo = min(p.r, min(p.g, p.b)), hi = max(p.r, max(p.g, p.b));\n"
    "  float alarm = 1.0 - step(-0.00001, lo) * step(hi, 1.00001);\n"
    "  return premultiply(vec4(mix(p.rgb, vec3(1.0, 0.0, 1.0), alarm), p.a));\n"
    "}\n";
// Below 0 a component is clamped; from the breakpoint k (within
// [0, 0.999]) up it follows k + (1 - k)(1 - exp(-(x - k)/(1 - k))): the
// same value and slope at k, approaching 1 without reaching it.
const char kGamutRollOff[] =
    "kernel vec4 gamutRollOff(sampler src, float breakpoint) {\n" HV_READ
    "  float k = clamp(breakpoint, 0.0, 0.999);\n"
    "  vec3 x = max(p.rgb, vec3(0.0));\n"
    "  vec3 r = vec3(k) + (1.0 - k) * (vec3(1.0) - exp((vec3(k) - x) / (1.0 - k)));\n"
    "  return premultiply(vec4(mix(x, r, step(vec3(k), x)), p.a));\n"
    "}\n";

// The colour c moved toward the grey l (within [0, 1]) by the least that
// brings every component into [0, 1]: l + t (c - l) with the largest t up
// to 1 that fits; colours inside the range are unchanged (t = 1).
#define HV_FIT(C, L, OUT)                                                                            \
  "  {\n"                                                                                            \
  "    vec3 d = " C " - vec3(" L ");\n"                                                              \
  "    float tr = d.r > 0.0 ? (1.0 - " L ") / d.r : (d.r < 0.0 ? " L " / -d.r : 1.0);\n"             \
  "    float tg = d.g > 0.0 ? (1.0 - " L ") / d.g : (d.g < 0.0 ? " L " / -d.g : 1.0);\n"             \
  "    float tb = d.b > 0.0 ? (1.0 - " L ") / d.b : (d.b < 0.0 ? " L " / -d.b : 1.0);\n"             \
  "    " OUT " = vec3(" L ") + min(1.0, min(tr, min(tg, tb))) * d;\n"                                \
  "  }\n"

const char kDesaturateGamutMapping[] =
    "kernel vec4 desaturateGamutMapping(sampler src) {\n" HV_READ
    "  float l = clamp(dot(p.rgb, vec3(0.2125, 0.7154, 0.0721)), 0.0, 1.0);\n"
    "  vec3 c;\n" HV_FIT("p.rgb", "l", "c")
    "  return premultiply(vec4(c, p.a));\n"
    "}\n";

// k = (white, chroma, knee). Luma up to the knee is kept; above it,
// u = (l - knee)/(1 - knee) follows the rational curve
// u (1 + u / w^2) / (1 + u) with w the white's u, so the curve leaves the
// knee with slope 1 and reaches 1 at the white luma (beyond it, 1). The
// chroma c - l shrinks by 1/(1 + chroma u) above the knee; the colour, the
// new luma plus the chroma, is then fitted into [0, 1] about the new luma.
const char kLuminanceGamutMapping[] =
    "kernel vec4 luminanceGamutMapping(sampler src, vec3 k) {\n" HV_READ
    "  float l = dot(p.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "  float s = 1.0 - k.z;\n"
    "  float u = max(l - k.z, 0.0) / s;\n"
    "  float w = (k.x - k.z) / s;\n"
    "  float y = l > k.z ? k.z + s * u * (1.0 + u / (w * w)) / (1.0 + u) : l;\n"
    "  y = clamp(y, 0.0, 1.0);\n"
    "  vec3 m = vec3(y) + (p.rgb - vec3(l)) / (1.0 + k.y * u);\n"
    "  vec3 c;\n" HV_FIT("m", "y", "c")
    "  return premultiply(vec4(c, p.a));\n"
    "}\n";
#undef HV_FIT
#undef HV_READ

std::atomic<JXKernel*> clampSlot{nullptr}, alarmSlot{nullptr}, rollOffSlot{nullptr}, desaturateSlot{nullptr},
    luminanceSlot{nullptr};

// The kernel applied to the input's sampler and at most one argument
// more (a nil one passes as nil, for the kernel to refuse), over the
// sampler's domain.
MRObject* gamut(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image,
                MRObject* argument, bool hasArgument) {
  Ref<JXSampler> s = JXSampler::samplerWithImage(image);
  Ref<JXFilterShape> d = s ? s->definition() : nullptr;
  Ref<MRString> key = S(kJXApplyOptionDefinition);
  JXKernel* kernel = JXFilterKernelFromSource(source, slot);
  Ref<JXImage> out = hasArgument ? filter->apply(kernel, {s.get(), argument, key.get(), d.get(), nullptr})
                                 : filter->apply(kernel, {s.get(), key.get(), d.get(), nullptr});
  return filter_support::autoreleased(out);
}

}  // namespace

MRObject* JXGamutClamp::outputImage() {
  return gamut(this, kGamutClamp, &clampSlot, inputImage.get(), nullptr, false);
}

MRObject* JXGamutAlarm::outputImage() {
  return gamut(this, kGamutAlarm, &alarmSlot, inputImage.get(), nullptr, false);
}

// The breakpoint is passed as the object itself; nil raises the kernel's
// nil-argument exception.
MRObject* JXGamutRollOff::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  return gamut(this, kGamutRollOff, &rollOffSlot, inputImage.get(), inputBreakpoint.get(), true);
}

MRObject* JXDesaturateGamutMapping::outputImage() {
  return gamut(this, kDesaturateGamutMapping, &desaturateSlot, inputImage.get(), nullptr, false);
}

// White luma 2.7498, chroma 0.04408354658105479, knee 0.9166 (the first
// and third single-precision numbers widened to double), made anew on
// each call.
MRObject* JXLuminanceGamutMapping::outputImage() {
  Ref<JXVector> k =
      JXVector::vectorWithX(static_cast<double>(2.7498f), 0.04408354658105479, static_cast<double>(0.9166f));
  return gamut(this, kLuminanceGamutMapping, &luminanceSlot, inputImage.get(), k.get(), true);
}
