/*
 * Shades an image as a relief whose height is the luminance of its blurred copy, then mixes in a
 * reflection from an environment map. outputImage converts the inputs for the kernel: roundness
 * and surface scale are exponents of ten, bearing and elevation become a light direction, and
 * brightness is folded into the light colour. The kernel samples image, blur and map in that
 * order, and mapROI relies on those positions to answer for each.
 */
#include "filters/effects/edges/jx_emboss.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::floatOf;
using filter_support::S;

MR_DEFINE_CLASS(JXEmboss, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXEmboss::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXEmboss::inputEnvironmentMap>(cls, "inputEnvironmentMap", "@\"JXImage\"");
  MRAddIvar<&JXEmboss::inputRoundness>(cls, "inputRoundness", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputBearing>(cls, "inputBearing", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputElevation>(cls, "inputElevation", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputBrightness>(cls, "inputBrightness", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputReflection>(cls, "inputReflection", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputSurfaceScale>(cls, "inputSurfaceScale", "@\"MRNumber\"");
  MRAddIvar<&JXEmboss::inputColor>(cls, "inputColor", "@\"JXColor\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXEmboss::outputImage>());
  // Must be the selector that outputImage hands to apply, or the region callback would not be
  // found.
  cls->addMethod(MR_SELECTOR("mapROI:forRect:"), MRImplementation<&JXEmboss::mapROI>());
})

namespace {

// The height H is the blur's luminance; the normal n = normalize(−dH/dx,
// −dH/dy, h) (h held to ±1e18, a normal without length facing the viewer).
// The shade is n·light over the light's height above the plane (at least
// 0.05), so a flat surface keeps its colour and slopes facing the light
// brighten; the lit colour is the image's times the light colour times
// the shade. The environment map is read at the ball point of the normal
// (centre of the map, radius half its width less one) and mixed in by the
// reflection; the result is held to 0 … 1 within the image's alpha.
const char kEmboss[] =
    "kernel vec4 emboss(sampler src, sampler blur, sampler map, vec3 light, __color colour, float h,\n"
    "                   float reflection, vec2 size) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec3 w = vec3(0.2126, 0.7152, 0.0722);\n"
    "  float hx = dot(sample(blur, samplerTransform(blur, p + vec2(1.0, 0.0))).rgb, w)\n"
    "           - dot(sample(blur, samplerTransform(blur, p - vec2(1.0, 0.0))).rgb, w);\n"
    "  float hy = dot(sample(blur, samplerTransform(blur, p + vec2(0.0, 1.0))).rgb, w)\n"
    "           - dot(sample(blur, samplerTransform(blur, p - vec2(0.0, 1.0))).rgb, w);\n"
    "  float hh = h < 1e18 ? (h > -1e18 ? h : -1e18) : 1e18;\n"
    "  vec3 v = vec3(-0.5 * hx, -0.5 * hy, hh);\n"
    "  float q = dot(v, v);\n"
    "  vec3 n = q > 1e-30 ? v * inversesqrt(q) : vec3(0.0, 0.0, 1.0);\n"
    "  float shade = max(dot(n, light), 0.0) / max(light.z, 0.05);\n"
    "  vec3 lit = c.rgb * colour.rgb * shade;\n"
    "  vec2 at = samplerOrigin(map) + 0.5 * size + n.xy * (0.5 * size.x - 1.0);\n"
    "  vec4 e = sample(map, samplerTransform(map, at));\n"
    "  float k = reflection < 1e18 ? (reflection > -1e18 ? reflection : -1e18) : 1e18;\n"
    "  vec4 r = vec4(lit + (e.rgb * c.a - lit) * k, c.a);\n" HV_KERNEL_UNIT_CLAMP("r", "u")
    "  return vec4(min(u.rgb, vec3(u.a)), u.a);\n"
    "}\n";

// Holds the kernel for kEmboss only and is common to all instances.
std::atomic<JXKernel*> embossSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXEmboss::customAttributes() const {
  using effects::scalarEntry;
  // The defaults of roundness and surface scale are exponents, which is why they may be negative.
  // The bearing's slider runs over a full turn, from -π to π radians.
  return MRDictionary::dictionaryWithPairs({
      {S("inputRoundness").get(), scalarEntry(kJXAttributeTypeScalar, 0.4, 0.4, -1, -1, 2).get()},
      {S("inputBearing").get(),
       filter_support::numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 0},
                                                                {kJXAttributeIdentity, 0},
                                                                {kJXAttributeSliderMin, -M_PI},
                                                                {kJXAttributeSliderMax, M_PI}})
           .get()},
      {S("inputElevation").get(), scalarEntry(kJXAttributeTypeAngle, 0.1, 0.1, 0, 0, 1).get()},
      {S("inputBrightness").get(), scalarEntry(kJXAttributeTypeScalar, 1, 1, 0, 0, 8).get()},
      {S("inputReflection").get(), scalarEntry(kJXAttributeTypeScalar, 0.2, 0.2, 0, 0, 1).get()},
      {S("inputSurfaceScale").get(), scalarEntry(kJXAttributeTypeScalar, -1.6, -1.6, -5, -5, 3).get()},
      {S("inputColor").get(), effects::colorEntry(kJXAttributeTypeOpaqueColor, 1, 1, 1).get()},
  });
}

MRObject* JXEmboss::outputImage() {
  // Tested before any power or sine is taken, so the arithmetic below starts from finite numbers.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s2 = JXSampler::samplerWithImage(inputEnvironmentMap.get());
  // A missing map skips the size check and goes on with a null sampler; only a map that is present
  // but unsuitable ends the filter here.
  const DXRect mapExtent = s2 ? s2->extent() : DXRectNull;
  // The look-up needs a map of finite size with a ball of some radius.
  if (s2 && !effects::finiteAtLeast2x2(mapExtent)) return effects::noResultFor(this, "inputEnvironmentMap");
  Ref<JXSampler> s0 = JXSampler::samplerWithImage(inputImage.get());
  // The default 0.4 means a blur radius of about 2.51. A larger radius smooths the height field
  // and so rounds the relief.
  Ref<MRNumber> b = effects::powerOfTen(inputRoundness.get());
  Ref<JXSampler> s1 = effects::blurSampler(inputImage.get(), b.get());
  // The kernel takes the ball's radius from the width: a map 200 wide gives 0.5 * 200 - 1 = 99
  // about the centre. The one texel taken off keeps the look-up inside the map's width, and a flat
  // surface reads the exact centre.
  Ref<JXVector> size = JXVector::vectorWithX(mapExtent.size.width, mapExtent.size.height);
  const double B = floatOf(inputBrightness.get());
  // A missing colour counts as black, which leaves the reflection as the only light.
  const double red = inputColor ? inputColor->red() : 0, green = inputColor ? inputColor->green() : 0,
               blue = inputColor ? inputColor->blue() : 0;
  // Brightness may push components above 1; the kernel limits the result only after shading and
  // reflection are combined.
  Ref<JXColor> colour = JXColor::colorWithRed(red * B, green * B, blue * B);
  const float e = floatOf(inputElevation.get()), a = floatOf(inputBearing.get());
  // The direction has length 1 by construction, which the kernel relies on as it normalises only
  // the surface normal. Bearing 0 puts the light toward positive x. At elevation 0.1 its height is
  // about 0.0998, so a flat surface gets shade 1; at 0.02 the floor of 0.05 applies and the shade
  // drops to about 0.4.
  Ref<JXVector> light = JXVector::vectorWithX(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e));
  // The height of the normal: smaller values make steeper relief. The default -1.6 gives about
  // 0.025, so a luminance difference of 0.05 between the two neighbours of a pixel tilts the
  // normal by about 45 degrees, away from the brighter side.
  Ref<MRNumber> h = effects::powerOfTen(inputSurfaceScale.get());
  Ref<JXFilterShape> domain = s0 ? s0->definition() : Ref<JXFilterShape>();
  // The reflection goes in as it stands, since the kernel bounds it itself; at 0.2 the result is
  // four fifths lit colour and one fifth map. The domain is the unblurred image's, so the blur
  // does not widen the result.
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kEmboss, &embossSlot),
                                            {s0.get(), s1.get(), s2.get(), light.get(), colour.get(), h.get(),
                                             inputReflection.get(), size.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(domain.get()), nullptr},
                                            MR_SELECTOR("mapROI:forRect:")));
}

DXRect JXEmboss::mapROI(int32_t samplerIndex, DXRect r) {
  // The place read in the map follows from the surface normal, not from the destination, so no
  // smaller part can be named in advance.
  if (samplerIndex == 2) return inputEnvironmentMap ? inputEnvironmentMap->extent() : DXRectNull;
  // The slopes are differences between the pixels one step to either side, so the blur needs a
  // margin of one pixel. The image itself, index 0, is read only at the destination.
  if (samplerIndex == 1) return effects::grownRect(r, 1);
  return r;
}
