#include "filters/processing/colour/jx_blend_modes.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

#define HV_BLEND_MODE_CLASS(NAME)                                                        \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                     \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                     \
    MRAddIvar<&NAME::inputBackgroundImage>(cls, "inputBackgroundImage", "@\"JXImage\""); \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());  \
  })

HV_BLEND_MODE_CLASS(JXMultiplyBlendMode)
HV_BLEND_MODE_CLASS(JXScreenBlendMode)
HV_BLEND_MODE_CLASS(JXOverlayBlendMode)
HV_BLEND_MODE_CLASS(JXDarkenBlendMode)
HV_BLEND_MODE_CLASS(JXLightenBlendMode)
HV_BLEND_MODE_CLASS(JXColorDodgeBlendMode)
HV_BLEND_MODE_CLASS(JXColorBurnBlendMode)
HV_BLEND_MODE_CLASS(JXHardLightBlendMode)
HV_BLEND_MODE_CLASS(JXSoftLightBlendMode)
HV_BLEND_MODE_CLASS(JXDifferenceBlendMode)
HV_BLEND_MODE_CLASS(JXExclusionBlendMode)
HV_BLEND_MODE_CLASS(JXHueBlendMode)
HV_BLEND_MODE_CLASS(JXSaturationBlendMode)
HV_BLEND_MODE_CLASS(JXColorBlendMode)
HV_BLEND_MODE_CLASS(JXLuminosityBlendMode)
HV_BLEND_MODE_CLASS(JXAddBlendMode)
HV_BLEND_MODE_CLASS(JXAlphaAddBlendMode)
HV_BLEND_MODE_CLASS(JXBehindBlendMode)
HV_BLEND_MODE_CLASS(JXHardMixBlendMode)
HV_BLEND_MODE_CLASS(JXLinearBurnBlendMode)
HV_BLEND_MODE_CLASS(JXLinearDodgeBlendMode)
HV_BLEND_MODE_CLASS(JXLinearLightBlendMode)
HV_BLEND_MODE_CLASS(JXLuminescentPremultiplyBlendMode)
HV_BLEND_MODE_CLASS(JXPinLightBlendMode)
HV_BLEND_MODE_CLASS(JXSilhouetteAlphaBlendMode)
HV_BLEND_MODE_CLASS(JXSilhouetteLumaBlendMode)
HV_BLEND_MODE_CLASS(JXStencilAlphaBlendMode)
HV_BLEND_MODE_CLASS(JXStencilLumaBlendMode)
HV_BLEND_MODE_CLASS(JXSubtractBlendMode)
HV_BLEND_MODE_CLASS(JXVividLightBlendMode)
#undef HV_BLEND_MODE_CLASS

namespace {

// Every kernel reads the foreground f and the background b (premultiplied)
// at the same point.
#define HV_BLEND_READ                                                 \
  "  vec4 f = sample(image, samplerCoord(image));\n"                  \
  "  vec4 b = sample(background, samplerCoord(background));\n"

// A separable mode: the blend function B of the unpremultiplied background
// colour cb and foreground colour cs, composited as source over on
// premultiplied colour:
//   result = (1 - ab) Cs + (1 - as) Cb + as ab B(cb, cs),
//   alpha  = as + ab - as ab.
// Where either alpha is 0 the blend term vanishes, so the guarded
// unpremultiply of a clear pixel does no harm.
#define HV_SEPARABLE_KERNEL(NAME, BLEND)                                               \
  "kernel vec4 " NAME "(sampler image, sampler background) {\n" HV_BLEND_READ          \
  "  vec3 cs = unpremultiply(f).rgb;\n"                                                \
  "  vec3 cb = unpremultiply(b).rgb;\n"                                                \
  "  vec3 m = " BLEND ";\n"                                                            \
  "  return vec4(f.rgb * (1.0 - b.a) + b.rgb * (1.0 - f.a) + (f.a * b.a) * m,\n"       \
  "              f.a + b.a - f.a * b.a);\n"                                            \
  "}\n"

// A mode that is written on the premultiplied colours directly.
#define HV_DIRECT_KERNEL(NAME, BODY) \
  "kernel vec4 " NAME "(sampler image, sampler background) {\n" HV_BLEND_READ BODY "}\n"

// Colour dodge and colour burn of the compositing standards. Dodge: 0 for a
// black background, else min(1, cb / (1 - cs)) (1 for a white foreground).
// Burn: 1 for a white background, else 1 - min(1, (1 - cb) / cs) (0 for a
// black foreground); a background within single-precision rounding of white
// (the unpremultiply of an 8-bit pixel) counts as white.
#define HV_DODGE(CB, CS) "min(vec3(1.0), (" CB ") / max(vec3(1.0) - (" CS "), vec3(1e-10)))"
#define HV_BURN(CB, CS)                                                                           \
  "mix(vec3(1.0) - min(vec3(1.0), (vec3(1.0) - (" CB ")) / max(" CS ", vec3(1e-10))), vec3(1.0), " \
  "step(vec3(0.99999), " CB "))"

// Public separable modes.
const char kMultiply[] = HV_SEPARABLE_KERNEL("Multiply", "cb * cs");
const char kScreen[] = HV_SEPARABLE_KERNEL("Screen", "cb + cs - cb * cs");
// Hard light with the images' roles exchanged: multiply below half
// background, screen above.
const char kOverlay[] = HV_SEPARABLE_KERNEL(
    "Overlay", "mix(2.0 * cb * cs, vec3(1.0) - 2.0 * (vec3(1.0) - cb) * (vec3(1.0) - cs), step(vec3(0.5), cb))");
const char kDarken[] = HV_SEPARABLE_KERNEL("Darken", "min(cb, cs)");
const char kLighten[] = HV_SEPARABLE_KERNEL("Lighten", "max(cb, cs)");
const char kColorDodge[] = HV_SEPARABLE_KERNEL("ColorDodge", HV_DODGE("cb", "cs"));
const char kColorBurn[] = HV_SEPARABLE_KERNEL("ColorBurn", HV_BURN("cb", "cs"));
// Multiply by twice the foreground below half, screen above.
const char kHardLight[] = HV_SEPARABLE_KERNEL(
    "HardLight", "mix(2.0 * cb * cs, vec3(1.0) - 2.0 * (vec3(1.0) - cb) * (vec3(1.0) - cs), step(vec3(0.5), cs))");
// cs <= 1/2: cb - (1 - 2 cs) cb (1 - cb); above: cb + (2 cs - 1) (D(cb) - cb),
// D(cb) = ((16 cb - 12) cb + 4) cb up to cb = 1/4, sqrt(cb) above.
const char kSoftLight[] = HV_SEPARABLE_KERNEL(
    "SoftLight",
    "mix(cb - (vec3(1.0) - 2.0 * cs) * cb * (vec3(1.0) - cb),\n"
    "    cb + (2.0 * cs - vec3(1.0)) * (mix(((16.0 * cb - vec3(12.0)) * cb + vec3(4.0)) * cb, sqrt(max(cb, "
    "vec3(0.0))), step(vec3(0.25), cb)) - cb),\n"
    "    step(vec3(0.5), cs))");
const char kDifference[] = HV_SEPARABLE_KERNEL("Difference", "abs(cb - cs)");
const char kExclusion[] = HV_SEPARABLE_KERNEL("Exclusion", "cb + cs - 2.0 * cb * cs");

// Private modes; their formulas are this library's own.
// Add: the colours add like light and stop at the result's coverage, which
// is that of source over.
const char kAdd[] = HV_DIRECT_KERNEL("Add",
                                     "  float a = f.a + b.a - f.a * b.a;\n"
                                     "  return vec4(min(f.rgb + b.rgb, vec3(a)), a);\n");
// Alpha add: all four premultiplied components add, each stopping at 1.
const char kAlphaAdd[] = HV_DIRECT_KERNEL("AlphaAdd", "  return min(f + b, vec4(1.0));\n");
// Behind: the foreground painted behind the background (background over
// foreground).
const char kBehind[] = HV_DIRECT_KERNEL("Behind", "  return b + f * (1.0 - b.a);\n");
// Hard mix: 1 where cb + cs reaches 1 (within single-precision rounding), 0
// elsewhere, composited as the separable modes are.
const char kHardMix[] = HV_SEPARABLE_KERNEL("HardMix", "step(vec3(0.99999), cb + cs)");
// Linear burn: cb + cs - 1, not below 0.
const char kLinearBurn[] = HV_SEPARABLE_KERNEL("LinearBurn", "max(cb + cs - vec3(1.0), vec3(0.0))");
// Linear dodge: cb + cs, not above 1.
const char kLinearDodge[] = HV_SEPARABLE_KERNEL("LinearDodge", "min(cb + cs, vec3(1.0))");
// Linear light: cb + 2 cs - 1 within [0, 1].
const char kLinearLight[] =
    HV_SEPARABLE_KERNEL("LinearLight", "clamp(cb + 2.0 * cs - vec3(1.0), vec3(0.0), vec3(1.0))");
// Luminescent premultiply: the foreground is light whose coverage is its
// luma (Rec. 709 weights of its premultiplied colour) instead of its
// alpha: dark parts let the background through, bright parts cover it.
const char kLuminescentPremultiply[] =
    HV_DIRECT_KERNEL("LuminescentPremultiply",
                     "  float l = clamp(dot(f.rgb, vec3(0.2125, 0.7154, 0.0721)), 0.0, 1.0);\n"
                     "  return vec4(f.rgb + b.rgb * (1.0 - l), l + b.a * (1.0 - l));\n");
// Pin light: min(cb, 2 cs) below half foreground, max(cb, 2 cs - 1) above.
const char kPinLight[] =
    HV_SEPARABLE_KERNEL("PinLight", "mix(min(cb, 2.0 * cs), max(cb, 2.0 * cs - vec3(1.0)), step(vec3(0.5), cs))");
// Silhouette and stencil: the background cut by the foreground's alpha or
// luma (Rec. 709 weights of the premultiplied colour): the stencil keeps
// the background where the foreground is, the silhouette where it is not.
const char kSilhouetteAlpha[] = HV_DIRECT_KERNEL("SilhouetteAlpha", "  return b * (1.0 - f.a);\n");
const char kSilhouetteLuma[] = HV_DIRECT_KERNEL(
    "SilhouetteLuma", "  return b * (1.0 - clamp(dot(f.rgb, vec3(0.2125, 0.7154, 0.0721)), 0.0, 1.0));\n");
const char kStencilAlpha[] = HV_DIRECT_KERNEL("StencilAlpha", "  return b * f.a;\n");
const char kStencilLuma[] =
    HV_DIRECT_KERNEL("StencilLuma", "  return b * clamp(dot(f.rgb, vec3(0.2125, 0.7154, 0.0721)), 0.0, 1.0);\n");
// Subtract: cb - cs, not below 0.
const char kSubtract[] = HV_SEPARABLE_KERNEL("Subtract", "max(cb - cs, vec3(0.0))");
// Vivid light: colour burn by 2 cs below half foreground, colour dodge by
// 2 cs - 1 above.
const char kVividLight[] = HV_SEPARABLE_KERNEL(
    "VividLight", "mix(" HV_BURN("cb", "2.0 * cs") ", " HV_DODGE("cb", "2.0 * cs - vec3(1.0)") ", step(vec3(0.5), cs))");

#undef HV_DODGE
#undef HV_BURN
#undef HV_SEPARABLE_KERNEL
#undef HV_DIRECT_KERNEL
#undef HV_BLEND_READ

// The hue-saturation-lightness form of a pixel: (h, s, l, 1) of its
// unpremultiplied colour, where s = max - min and l = 0.3 r + 0.59 g +
// 0.11 b are the saturation and luminosity of the compositing standards
// and h in [0, 1) is the hexagonal hue (0 for a grey). A colour is its
// hue's fully saturated colour N(h) (largest component 1, smallest 0)
// times s, shifted to luminosity l; so the standards' SetSat(C, s) is
// N(h(C)) s, and the four modes choose h, s and l from the two images.
const char kRgbToHsl[] =
    "kernel vec4 rgb_to_hsl(sampler src) {\n"
    "  vec3 c = unpremultiply(sample(src, samplerCoord(src))).rgb;\n"
    "  float mx = max(c.r, max(c.g, c.b));\n"
    "  float mn = min(c.r, min(c.g, c.b));\n"
    "  float s = mx - mn;\n"
    "  float k = 1.0 / max(s, 1e-20);\n"
    "  float h = c.r >= mx ? (c.g - c.b) * k : (c.g >= mx ? (c.b - c.r) * k + 2.0 : (c.r - c.g) * k + 4.0);\n"
    "  h = s > 0.0 ? fract(h / 6.0 + 1.0) : 0.0;\n"
    "  return vec4(h, s, dot(c, vec3(0.3, 0.59, 0.11)), 1.0);\n"
    "}\n";

// The mode kernels: (h, s, l) of the blend result from the foreground's
// form hf and the background's hb. SetSat of a grey is 0 in the
// standards, so hue and saturation give a grey where the colour whose
// shape they keep is grey.
#define HV_HSL_MODE_KERNEL(NAME, RESULT)                             \
  "kernel vec4 " NAME "(sampler image, sampler background) {\n"      \
  "  vec4 hf = sample(image, samplerCoord(image));\n"                \
  "  vec4 hb = sample(background, samplerCoord(background));\n"      \
  "  return " RESULT ";\n"                                           \
  "}\n"

// SetLum(SetSat(Cs, Sat(Cb)), Lum(Cb)).
const char kHue[] = HV_HSL_MODE_KERNEL("Hue", "vec4(hf.x, hf.y > 0.0 ? hb.y : 0.0, hb.z, 1.0)");
// SetLum(SetSat(Cb, Sat(Cs)), Lum(Cb)).
const char kSaturation[] = HV_HSL_MODE_KERNEL("Saturation", "vec4(hb.x, hb.y > 0.0 ? hf.y : 0.0, hb.z, 1.0)");
// SetLum(Cs, Lum(Cb)).
const char kColor[] = HV_HSL_MODE_KERNEL("Color", "vec4(hf.x, hf.y, hb.z, 1.0)");
// SetLum(Cb, Lum(Cs)).
const char kLuminosity[] = HV_HSL_MODE_KERNEL("Luminosity", "vec4(hb.x, hb.y, hf.z, 1.0)");
#undef HV_HSL_MODE_KERNEL

// Back from the mixed form m to a colour: N(h) s, moved to luminosity l
// and clipped into [0, 1] about l as the standards' ClipColor does, then
// composited with the unconverted foreground and background as the
// separable modes are.
const char kHsl[] =
    "kernel vec4 HSL(sampler image, sampler background, sampler mixed) {\n"
    "  vec4 f = sample(image, samplerCoord(image));\n"
    "  vec4 b = sample(background, samplerCoord(background));\n"
    "  vec4 m = sample(mixed, samplerCoord(mixed));\n"
    "  vec3 k = mod(vec3(5.0, 3.0, 1.0) + 6.0 * m.x, 6.0);\n"
    "  vec3 c = (vec3(1.0) - clamp(min(k, vec3(4.0) - k), 0.0, 1.0)) * m.y;\n"
    "  vec3 w = vec3(0.3, 0.59, 0.11);\n"
    "  c = c + (m.z - dot(c, w));\n"
    "  float l = dot(c, w);\n"
    "  float mn = min(c.r, min(c.g, c.b));\n"
    "  float mx = max(c.r, max(c.g, c.b));\n"
    "  c = mn < 0.0 ? l + (c - l) * (l / max(l - mn, 1e-20)) : c;\n"
    "  c = mx > 1.0 ? l + (c - l) * ((1.0 - l) / max(mx - l, 1e-20)) : c;\n"
    "  return vec4(f.rgb * (1.0 - b.a) + b.rgb * (1.0 - f.a) + (f.a * b.a) * c, f.a + b.a - f.a * b.a);\n"
    "}\n";

std::atomic<JXKernel*> multiplySlot{nullptr}, screenSlot{nullptr}, overlaySlot{nullptr}, darkenSlot{nullptr},
    lightenSlot{nullptr}, colorDodgeSlot{nullptr}, colorBurnSlot{nullptr}, hardLightSlot{nullptr},
    softLightSlot{nullptr}, differenceSlot{nullptr}, exclusionSlot{nullptr}, addSlot{nullptr},
    alphaAddSlot{nullptr}, behindSlot{nullptr}, hardMixSlot{nullptr}, linearBurnSlot{nullptr},
    linearDodgeSlot{nullptr}, linearLightSlot{nullptr}, luminescentSlot{nullptr}, pinLightSlot{nullptr},
    silhouetteAlphaSlot{nullptr}, silhouetteLumaSlot{nullptr}, stencilAlphaSlot{nullptr},
    stencilLumaSlot{nullptr}, subtractSlot{nullptr}, vividLightSlot{nullptr}, rgbToHslSlot{nullptr},
    hueSlot{nullptr}, saturationSlot{nullptr}, colorSlot{nullptr}, luminositySlot{nullptr}, hslSlot{nullptr};

Ref<JXFilterShape> unionOf(JXSampler* first, JXSampler* second) {
  Ref<JXFilterShape> a = first ? first->definition() : nullptr;
  Ref<JXFilterShape> b = second ? second->definition() : nullptr;
  return a ? a->unionWith(b.get()) : nullptr;
}

// The kernel applied to its arguments (a nil one passes as nil, for the
// kernel to refuse) with "definition" (and "format" when given) as the
// options.
Ref<JXImage> apply1(JXFilter* filter, JXKernel* kernel, MRObject* a, JXFilterShape* definition, MRObject* format) {
  if (format) return filter->apply(kernel, {a, S(kJXApplyOptionDefinition).get(), definition,
                                            S(kJXApplyOptionFormat).get(), format, nullptr});
  return filter->apply(kernel, {a, S(kJXApplyOptionDefinition).get(), definition, nullptr});
}
Ref<JXImage> apply2(JXFilter* filter, JXKernel* kernel, MRObject* a, MRObject* b, JXFilterShape* definition,
                    MRObject* format = nullptr) {
  if (format) return filter->apply(kernel, {a, b, S(kJXApplyOptionDefinition).get(), definition,
                                            S(kJXApplyOptionFormat).get(), format, nullptr});
  return filter->apply(kernel, {a, b, S(kJXApplyOptionDefinition).get(), definition, nullptr});
}
Ref<JXImage> apply3(JXFilter* filter, JXKernel* kernel, MRObject* a, MRObject* b, MRObject* c,
                    JXFilterShape* definition) {
  return filter->apply(kernel, {a, b, c, S(kJXApplyOptionDefinition).get(), definition, nullptr});
}

// A one-kernel mode: the kernel applied to the foreground's sampler, then
// the background's, defined over the union of their domains. A nil image
// gives a nil sampler, which the kernel refuses with its nil-argument
// exception.
MRObject* blend(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* foreground,
                JXImage* background) {
  Ref<JXSampler> b = JXSampler::samplerWithImage(background);
  Ref<JXSampler> f = JXSampler::samplerWithImage(foreground);
  Ref<JXFilterShape> d = unionOf(f.get(), b.get());
  return filter_support::autoreleased(
      apply2(filter, JXFilterKernelFromSource(source, slot), f.get(), b.get(), d.get()));
}

// A hue-saturation-lightness mode: both images converted over their own
// domains, the mode kernel on the two forms, then the conversion back with
// the unconverted images. The forms are kept as float pixels: at the
// depth of an 8-bit context the hue alone would cost several levels.
MRObject* blendHsl(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* foreground,
                   JXImage* background) {
  Ref<MRNumber> format = MRNumber::numberWithInt(kJXFormatRGBAf);
  Ref<JXSampler> f = JXSampler::samplerWithImage(foreground);
  Ref<JXSampler> b = JXSampler::samplerWithImage(background);
  JXKernel* toHsl = JXFilterKernelFromSource(kRgbToHsl, &rgbToHslSlot);
  Ref<JXFilterShape> fd = f ? f->definition() : nullptr;
  Ref<JXImage> hf = apply1(filter, toHsl, f.get(), fd.get(), format.get());
  Ref<JXFilterShape> bd = b ? b->definition() : nullptr;
  Ref<JXImage> hb = apply1(filter, toHsl, b.get(), bd.get(), format.get());
  Ref<JXSampler> sf = JXSampler::samplerWithImage(hf.get());
  Ref<JXSampler> sb = JXSampler::samplerWithImage(hb.get());
  Ref<JXFilterShape> md = unionOf(sf.get(), sb.get());
  Ref<JXImage> mixed =
      apply2(filter, JXFilterKernelFromSource(source, slot), sf.get(), sb.get(), md.get(), format.get());
  Ref<JXSampler> sm = JXSampler::samplerWithImage(mixed.get());
  Ref<JXFilterShape> d = unionOf(f.get(), b.get());
  return filter_support::autoreleased(apply3(filter, JXFilterKernelFromSource(kHsl, &hslSlot), f.get(), b.get(),
                                                     sm.get(), d.get()));
}

}  // namespace

#define HV_BLEND_OUTPUT(NAME, HOW, SOURCE, SLOT) \
  MRObject* NAME::outputImage() { return HOW(this, SOURCE, &SLOT, inputImage.get(), inputBackgroundImage.get()); }

HV_BLEND_OUTPUT(JXMultiplyBlendMode, blend, kMultiply, multiplySlot)
HV_BLEND_OUTPUT(JXScreenBlendMode, blend, kScreen, screenSlot)
HV_BLEND_OUTPUT(JXOverlayBlendMode, blend, kOverlay, overlaySlot)
HV_BLEND_OUTPUT(JXDarkenBlendMode, blend, kDarken, darkenSlot)
HV_BLEND_OUTPUT(JXLightenBlendMode, blend, kLighten, lightenSlot)
HV_BLEND_OUTPUT(JXColorDodgeBlendMode, blend, kColorDodge, colorDodgeSlot)
HV_BLEND_OUTPUT(JXColorBurnBlendMode, blend, kColorBurn, colorBurnSlot)
HV_BLEND_OUTPUT(JXHardLightBlendMode, blend, kHardLight, hardLightSlot)
HV_BLEND_OUTPUT(JXSoftLightBlendMode, blend, kSoftLight, softLightSlot)
HV_BLEND_OUTPUT(JXDifferenceBlendMode, blend, kDifference, differenceSlot)
HV_BLEND_OUTPUT(JXExclusionBlendMode, blend, kExclusion, exclusionSlot)
HV_BLEND_OUTPUT(JXHueBlendMode, blendHsl, kHue, hueSlot)
HV_BLEND_OUTPUT(JXSaturationBlendMode, blendHsl, kSaturation, saturationSlot)
HV_BLEND_OUTPUT(JXColorBlendMode, blendHsl, kColor, colorSlot)
HV_BLEND_OUTPUT(JXLuminosityBlendMode, blendHsl, kLuminosity, luminositySlot)
HV_BLEND_OUTPUT(JXAddBlendMode, blend, kAdd, addSlot)
HV_BLEND_OUTPUT(JXAlphaAddBlendMode, blend, kAlphaAdd, alphaAddSlot)
HV_BLEND_OUTPUT(JXBehindBlendMode, blend, kBehind, behindSlot)
HV_BLEND_OUTPUT(JXHardMixBlendMode, blend, kHardMix, hardMixSlot)
HV_BLEND_OUTPUT(JXLinearBurnBlendMode, blend, kLinearBurn, linearBurnSlot)
HV_BLEND_OUTPUT(JXLinearDodgeBlendMode, blend, kLinearDodge, linearDodgeSlot)
HV_BLEND_OUTPUT(JXLinearLightBlendMode, blend, kLinearLight, linearLightSlot)
HV_BLEND_OUTPUT(JXLuminescentPremultiplyBlendMode, blend, kLuminescentPremultiply, luminescentSlot)
HV_BLEND_OUTPUT(JXPinLightBlendMode, blend, kPinLight, pinLightSlot)
HV_BLEND_OUTPUT(JXSilhouetteAlphaBlendMode, blend, kSilhouetteAlpha, silhouetteAlphaSlot)
HV_BLEND_OUTPUT(JXSilhouetteLumaBlendMode, blend, kSilhouetteLuma, silhouetteLumaSlot)
HV_BLEND_OUTPUT(JXStencilAlphaBlendMode, blend, kStencilAlpha, stencilAlphaSlot)
HV_BLEND_OUTPUT(JXStencilLumaBlendMode, blend, kStencilLuma, stencilLumaSlot)
HV_BLEND_OUTPUT(JXSubtractBlendMode, blend, kSubtract, subtractSlot)
HV_BLEND_OUTPUT(JXVividLightBlendMode, blend, kVividLight, vividLightSlot)
#undef HV_BLEND_OUTPUT
