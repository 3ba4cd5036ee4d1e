/*
 * Makes opaque grey height fields from a sphere or a band, derives one from a mask by repeated
 * blurring, shades a layer with a material map, and turns masks into a coloured alpha or a shadow.
 * Each outputImage checks its inputs, wraps images in samplers, gets a kernel and applies it with
 * arguments in the kernel's own order. Filters that read an image also pass a definition shape
 * taken from one of their samplers, while the sphere and the band have no source image and pass
 * none. The shading filter has two modes, whose region callbacks number the samplers differently
 * and must follow the argument lists. A separate helper at the end computes the coefficients of a
 * linear edge ramp.
 */
#include "uibundle/filters/shading_filters.h"

#include <atomic>
#include <cmath>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/string.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_filters.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

#define HV_OUTPUT(NAME) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

// Each ivar name is written out as a string and again in customAttributes, so a renamed input has
// to be changed in both places as well as in the member pointer.
MR_DEFINE_CLASS(JXAdvancedHeightFieldFromMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAdvancedHeightFieldFromMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAdvancedHeightFieldFromMask::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXAdvancedHeightFieldFromMask::inputEdgeClamp>(cls, "inputEdgeClamp", "@\"MRNumber\"");
  HV_OUTPUT(JXAdvancedHeightFieldFromMask);
})
MR_DEFINE_CLASS(JXAdvancedShadedMaterial, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAdvancedShadedMaterial::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputHeightField>(cls, "inputHeightField", "@\"JXImage\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputShadingMap>(cls, "inputShadingMap", "@\"JXImage\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputShadingHeightFactor>(cls, "inputShadingHeightFactor", "@\"MRNumber\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputShadingOpacity>(cls, "inputShadingOpacity", "@\"MRNumber\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputShadingMapHasAlpha>(cls, "inputShadingMapHasAlpha", "@\"MRNumber\"");
  MRAddIvar<&JXAdvancedShadedMaterial::inputGenerateTransparency>(cls, "inputGenerateTransparency",
                                                                  "@\"MRNumber\"");
  HV_OUTPUT(JXAdvancedShadedMaterial);
  // These callbacks take no user info, so they read the shading map from the filter itself. Their
  // selector texts must match those passed to apply in outputImage.
  cls->addMethod(MR_SELECTOR("transparencyROI:forRect:"),
                 MRImplementation<&JXAdvancedShadedMaterial::transparencyROI>());
  cls->addMethod(MR_SELECTOR("emapROI:forRect:"), MRImplementation<&JXAdvancedShadedMaterial::emapROI>());
})
MR_DEFINE_CLASS(JXSphereGradient, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSphereGradient::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXSphereGradient::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXSphereGradient::inputLevel1>(cls, "inputLevel1", "@\"MRNumber\"");
  MRAddIvar<&JXSphereGradient::inputLevel2>(cls, "inputLevel2", "@\"MRNumber\"");
  HV_OUTPUT(JXSphereGradient);
})
MR_DEFINE_CLASS(JXLinearBumpField, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLinearBumpField::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXLinearBumpField::inputSize>(cls, "inputSize", "@\"MRNumber\"");
  MRAddIvar<&JXLinearBumpField::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXLinearBumpField::inputLevel1>(cls, "inputLevel1", "@\"MRNumber\"");
  MRAddIvar<&JXLinearBumpField::inputLevel2>(cls, "inputLevel2", "@\"MRNumber\"");
  HV_OUTPUT(JXLinearBumpField);
})
MR_DEFINE_CLASS(JXAdvancedMaskToAlpha, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAdvancedMaskToAlpha::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAdvancedMaskToAlpha::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_OUTPUT(JXAdvancedMaskToAlpha);
})
MR_DEFINE_CLASS(JXMakeShadowMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMakeShadowMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXMakeShadowMask::inputColor>(cls, "inputColor", "@\"JXColor\"");
  MRAddIvar<&JXMakeShadowMask::inputOpacity>(cls, "inputOpacity", "@\"MRNumber\"");
  HV_OUTPUT(JXMakeShadowMask);
})
#undef HV_OUTPUT

namespace {

// The transparency layer: the map's colour at the height field's slope,
// within the height field's alpha, by the opacity.
const char kRoundAlphaTransparency[] =
    "kernel vec4 roundalphatransparency(sampler height, sampler map, float h, vec2 mapSize, float opacity) {\n"
    HV_MATERIAL_MAP_LOOKUP
    "  vec4 r = s * (sample(height, samplerCoord(height)).a * opacity);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The sphere: d = |p - c| / r; the height runs from level1 (at the rim and
// outside) to level2 (at the centre) as √(1 - d²). A radius of 0 gives
// level1 everywhere; the result is opaque grey.
const char kSphereGradient[] =
    "kernel vec4 spheregradient(vec2 center, float radius, float level1, float level2) {\n"
    "  vec2 d = destCoord() - center;\n"
    "  float t = 1.0 - dot(d, d) / (radius * radius);\n"
    "  float z = t > 0.0 ? sqrt(t) : 0.0;\n"
    "  vec4 r = vec4(vec3(level1 + (level2 - level1) * z), 1.0);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The band: t = (p - c)·dir / (size / 2), the height runs from level1 (at
// the band's edges and outside) to level2 (on the line through the centre)
// as √(1 - t²).
const char kLinearBumpField[] =
    "kernel vec4 linearbumpfield(vec2 center, vec2 dir, float size, float level1, float level2) {\n"
    "  float t = dot(destCoord() - center, dir) * 2.0 / size;\n"
    "  float u = 1.0 - t * t;\n"
    "  float z = u > 0.0 ? sqrt(u) : 0.0;\n"
    "  vec4 r = vec4(vec3(level1 + (level2 - level1) * z), 1.0);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The weights add up to 1, so opaque white has coverage 1 and black has 0. The text refers to a
// variable m, so a kernel that uses it must first declare its mask sample under that name.
#define HV_COVERAGE "dot(m.rgb, vec3(0.3, 0.59, 0.11))"
// The colour (premultiplied) times the mask's coverage.
const char kMaskToAlpha[] =
    "kernel vec4 masktoalpha(sampler mask, __color color) {\n"
    "  vec4 m = sample(mask, samplerCoord(mask));\n"
    "  vec4 r = color * " HV_COVERAGE ";\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
// A shadow falls where the shape is: the mask's dark part, its alpha less
// its coverage.
const char kMakeShadowMask[] =
    "kernel vec4 makeshadowmask(sampler mask, __color color, float opacity) {\n"
    "  vec4 m = sample(mask, samplerCoord(mask));\n"
    "  vec4 r = color * ((m.a - " HV_COVERAGE ") * opacity);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
#undef HV_COVERAGE

// The mask extended over the plane, for a tree whose registry does not
// make JXAffineClamp by name: the same image a clamp sampler of the mask
// reads with the identity transform.
const char kClampedImage[] =
    "kernel vec4 clampedImage(sampler image) {\n"
    "  return sample(image, samplerCoord(image));\n"
    "}\n";

// Static slots shared by all instances, one for each kernel source in this file. The height field
// and shading kernels obtained from material_kernels do not use them.
std::atomic<JXKernel*> g_transparency{nullptr}, g_sphere{nullptr}, g_bump{nullptr}, g_mask_to_alpha{nullptr},
    g_shadow_mask{nullptr}, g_clamped{nullptr};

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// Used for the two mask filters, where each output pixel should follow one mask pixel without
// blending in its neighbours.
Ref<JXSampler> nearestSampler(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
}

// Positions outside the image read its nearest edge pixel instead of transparency.
Ref<JXSampler> clampSampler(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
}

// The mask with its edge pixels extended over the whole plane.
Ref<JXImage> clampedMask(JXFilter* filter, JXImage* mask) {
  // The identity transform leaves the mask in place, so that the clamping is the filter's whole
  // effect.
  Ref<MRAffineTransform> identity = MRAffineTransform::transform();
  Ref<JXImage> clamped = generator_filters::outputOfFilter(
      "JXAffineClamp", {{"inputImage", mask}, {"inputTransform", identity.get()}});
  // The named filter is preferred; the kernel below runs only when the lookup gives nothing.
  if (clamped) return clamped;
  JXKernel* kernel = JXFilterKernelFromSource(kClampedImage, &g_clamped);
  Ref<JXSampler> sampler = clampSampler(mask);
  if (kernel == nullptr || !sampler) return Ref<JXImage>();
  // No definition shape is passed, because limiting the result to the mask's own area would undo
  // the extension over the plane.
  return filter->apply(kernel, {sampler.get(), nullptr});
}

// The categories shared by every filter in this file. They are copied entry by entry into each
// customAttributes, so a fourth entry would have to be added there too.
const char* const kStylize[] = {kJXCategoryStylize, kJXCategoryVideo, kJXCategoryStillImage};

}  // namespace

// ---- Height field from a mask.

MRObject* JXAdvancedHeightFieldFromMask::outputImage() {
  if (!inputImage) return nullptr;
  // inputEdgeClamp affects just this sampler, which goes to the last kernel and supplies the
  // definition. The blurring below works on the clamped mask whether the switch is on or off.
  Ref<JXSampler> mask = boolOf(inputEdgeClamp.get()) ? clampSampler(inputImage.get())
                                                     : JXSampler::samplerWithImage(inputImage.get());
  JXKernel* reset = material_kernels::resetAlphaKernel();
  // Extending the edge pixels keeps the blur from mixing in transparency beyond the image's
  // border, which would make the height sink along the border even where the mask is solid.
  Ref<JXImage> clamped = clampedMask(this, inputImage.get());
  if (!mask || reset == nullptr || !clamped) return nullptr;
  // With a radius below 0.3, negative ones included, the loop makes no pass and the height comes
  // straight from the clamped mask.
  Ref<JXImage> running = clamped;
  // Each pass blurs the previous product and multiplies it back onto the
  // clamped mask; the radius shrinks by 0.312 until it falls below 0.3. A
  // radius that is not finite would never fall below it: it makes no pass.
  float radius = floatOf(inputRadius.get());
  // Radius 10 makes four passes, at 10, 3.12, about 0.973 and about 0.304; the next value, about
  // 0.095, ends the loop. Radius 300 needs just six, so the work grows slowly with the radius.
  while (std::isfinite(radius) && static_cast<double>(radius) >= 0.3) {
    Ref<MRNumber> r = floatNumber(radius);
    Ref<JXImage> blurred =
        generator_filters::outputOfFilter("JXGaussianBlur", {{"inputImage", running.get()}, {"inputRadius", r.get()}});
    // A failed step ends the method at once, so no half-built height field is returned.
    if (!blurred) return nullptr;
    // The first factor is always the clamped mask, not the running product. Black parts of the
    // mask therefore stay 0 after each pass however far the blur spreads, while white parts take
    // the blurred value, which is lower near an edge. The smaller radii that follow rework the
    // finer detail close to the edge.
    running = generator_filters::outputOfFilter(
        "JXMultiplyCompositing", {{"inputImage", clamped.get()}, {"inputBackgroundImage", blurred.get()}});
    if (!running) return nullptr;
    // The product is formed in double and narrowed again. The shrinking factor must stay below 1,
    // or the loop would not end.
    radius = static_cast<float>(0.312 * radius);
  }
  // Samples the finished product with default options; the clamping at the border has already been
  // done in the image itself.
  Ref<JXSampler> height = JXSampler::samplerWithImage(running.get());
  if (!height) return nullptr;
  // The definition comes from the mask's sampler and not from the product, because the product was
  // built from a mask spread over the whole plane.
  Ref<JXFilterShape> definition = mask->definition();
  return autoreleased(apply(reset, {height.get(), mask.get(), definitionKey(), definition.get(), nullptr}));
}

// The edge switch is declared off by default. The radius has 10 as both default and identity, so
// its identity value does not mean an unblurred mask; a radius below 0.3 does.
Ref<MRDictionary> JXAdvancedHeightFieldFromMask::customAttributes() const {
  return filterAttributes(
      "JXAdvancedHeightFieldFromMask", {kStylize[0], kStylize[1], kStylize[2]},
      {{"inputRadius", numberEntry(kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                                              {kJXAttributeIdentity, 10},
                                                              {kJXAttributeMin, 0},
                                                              {kJXAttributeSliderMin, 0},
                                                              {kJXAttributeSliderMax, 300}})},
       {"inputEdgeClamp", numberEntry(kJXAttributeTypeBoolean, {{kJXAttributeDefault, 0},
                                                                {kJXAttributeIdentity, 0},
                                                                {kJXAttributeMin, 0},
                                                                {kJXAttributeSliderMin, 0},
                                                                {kJXAttributeSliderMax, 1}})}});
}

// ---- Shaded material.

MRObject* JXAdvancedShadedMaterial::outputImage() {
  // Picks the mode. When on, the result is a layer of its own made from the height field and the
  // map, and inputImage is not needed; when off, the layer in inputImage is shaded.
  const bool transparency = boolOf(inputGenerateTransparency.get());
  // Every kernel takes the height field, the map and the opacity object;
  // the shading kernels also the layer.
  if (!inputHeightField || !inputShadingMap || !inputShadingOpacity || (!transparency && !inputImage)) return nullptr;
  Ref<JXSampler> height = JXSampler::samplerWithImage(inputHeightField.get());
  Ref<JXSampler> map = JXSampler::samplerWithImage(inputShadingMap.get());
  if (!height || !map) return nullptr;
  // The map's size goes to the kernel as a vector so that a slope can be turned into a place
  // within the map.
  const DXRect mapExtent = map->extent();
  Ref<JXVector> size = JXVector::vectorWithX(mapExtent.size.width, mapExtent.size.height);
  // The input is an exponent, so equal slider steps multiply the height by equal amounts and the
  // factor cannot turn negative. The default −1.6 gives about 0.025, 0 gives 1 and 3 gives 1000.
  const float h = static_cast<float>(std::pow(10.0, static_cast<double>(floatOf(inputShadingHeightFactor.get()))));
  Ref<MRNumber> factor = floatNumber(h);
  if (transparency) {
    JXKernel* kernel = JXFilterKernelFromSource(kRoundAlphaTransparency, &g_transparency);
    if (kernel == nullptr) return nullptr;
    // In this mode the height field bounds the result, since its alpha is what limits the layer.
    Ref<JXFilterShape> definition = height->definition();
    return autoreleased(apply(kernel,
                              {height.get(), map.get(), factor.get(), size.get(), inputShadingOpacity.get(),
                               definitionKey(), definition.get(), nullptr},
                              MR_SELECTOR("transparencyROI:forRect:")));
  }
  Ref<JXSampler> layer = JXSampler::samplerWithImage(inputImage.get());
  // Both kernels are called with the same argument list below, so their parameters must stay in
  // step; the switch decides just which of the two is used.
  JXKernel* kernel = boolOf(inputShadingMapHasAlpha.get()) ? material_kernels::roundAlphaLayerKernel()
                                                           : material_kernels::roundLayerKernel();
  if (!layer || kernel == nullptr) return nullptr;
  Ref<JXFilterShape> definition = layer->definition();
  // The samplers here are numbered layer 0, height field 1 and map 2, whereas the transparency
  // call starts with the height field at 0. Reordering either list means changing its region
  // callback as well.
  return autoreleased(apply(kernel,
                            {layer.get(), height.get(), map.get(), factor.get(), size.get(),
                             inputShadingOpacity.get(), definitionKey(), definition.get(), nullptr},
                            MR_SELECTOR("emapROI:forRect:")));
}

// Tells how much of each sampler a destination rectangle needs in transparency mode. Index 0 is
// the height field and index 1 the map, as in the argument list of that call.
DXRect JXAdvancedShadedMaterial::transparencyROI(int32_t index, DXRect rect) {
  switch (index) {
    // A negative inset enlarges the rectangle by one unit on each side, because a slope is found
    // from neighbouring heights: a 20 by 20 rectangle at (10, 10) becomes 22 by 22 at (9, 9).
    // Without the margin the slopes along the rectangle's border would lack their neighbours.
    case 0: return material_kernels::finiteOrNull(DXRectInset(rect, -1, -1));
    // The slope at a pixel can point to any place in the map, so its whole extent is asked for
    // whatever the rectangle. A missing map gives the null rectangle.
    case 1: return material_kernels::finiteOrNull(inputShadingMap ? inputShadingMap->extent() : DXRectNull);
    default: return material_kernels::finiteOrNull(rect);
  }
}

DXRect JXAdvancedShadedMaterial::emapROI(int32_t index, DXRect rect) {
  // The numbering for three samplers is settled in the shared helper. What this method adds is the
  // map's extent, read from the input at the time of the call.
  return material_kernels::shadingRegion(index, rect, inputShadingMap ? inputShadingMap->extent() : DXRectNull);
}

Ref<MRDictionary> JXAdvancedShadedMaterial::customAttributes() const {
  // The numbers are passed by position: default, identity, minimum, slider minimum, slider
  // maximum. Two of them swapped would still compile, so the order needs care when an entry is
  // added.
  auto entry = [](const char* type, double def, double identity, double min, double sliderMin, double sliderMax) {
    return numberEntry(type, {{kJXAttributeDefault, def},
                              {kJXAttributeIdentity, identity},
                              {kJXAttributeMin, min},
                              {kJXAttributeSliderMin, sliderMin},
                              {kJXAttributeSliderMax, sliderMax}});
  };
  // The height factor's range of −5 to 3 is in powers of ten, to match the exponent in
  // outputImage. The transparency switch is the one entry here whose default, 0, differs from its
  // identity, 1.
  return filterAttributes("JXAdvancedShadedMaterial", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputShadingHeightFactor", entry(kJXAttributeTypeScalar, -1.6, -1.6, -5, -5, 3)},
                           {"inputShadingOpacity", entry(kJXAttributeTypeScalar, 1, 1, 0, 0, 1)},
                           {"inputShadingMapHasAlpha", entry(kJXAttributeTypeBoolean, 1, 1, 0, 0, 1)},
                           {"inputGenerateTransparency", entry(kJXAttributeTypeBoolean, 0, 1, 0, 0, 1)}});
}

// ---- Sphere gradient and linear bump field.

MRObject* JXSphereGradient::outputImage() {
  // All four inputs go to the kernel as they are.
  if (!inputCenter || !inputRadius || !inputLevel1 || !inputLevel2) return nullptr;
  // With radius 100 and levels 0 and 1, a point 60 units from the centre has t = 1 − 0.36 = 0.64
  // and height 0.8; at 100 units and beyond it is 0. If level1 is above level2 the same formula
  // gives a hollow. The radius is squared, so its sign makes no difference.
  JXKernel* kernel = JXFilterKernelFromSource(kSphereGradient, &g_sphere);
  if (kernel == nullptr) return nullptr;
  // The list holds no definition key: outside the sphere the kernel returns level1, so the image
  // has a value at each point of the plane.
  return autoreleased(
      apply(kernel, {inputCenter.get(), inputRadius.get(), inputLevel1.get(), inputLevel2.get(), nullptr}));
}

namespace {
// Fixes the minimum and the slider minimum at 0. It also serves the levels and the angle, which
// are therefore declared with the distance type too. It is placed before both customAttributes
// methods that use it.
Ref<MRDictionary> distanceEntry(double def, double identity, double sliderMax) {
  return numberEntry(kJXAttributeTypeDistance, {{kJXAttributeDefault, def},
                                                {kJXAttributeIdentity, identity},
                                                {kJXAttributeMin, 0},
                                                {kJXAttributeSliderMin, 0},
                                                {kJXAttributeSliderMax, sliderMax}});
}
}  // namespace

Ref<MRDictionary> JXSphereGradient::customAttributes() const {
  // The levels default to 0 at the rim and 1 at the centre, which gives a full dome of radius 100
  // about the origin.
  return filterAttributes("JXSphereGradient", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputCenter", vectorEntry(kJXAttributeTypePosition, {0, 0})},
                           {"inputRadius", distanceEntry(100, 0, 1000)},
                           {"inputLevel1", distanceEntry(0, 0, 1)},
                           {"inputLevel2", distanceEntry(1, 0, 1)}});
}

MRObject* JXLinearBumpField::outputImage() {
  // The angle is left out of this check, because it is not passed on as an object but read through
  // floatOf to compute the direction.
  if (!inputCenter || !inputSize || !inputLevel1 || !inputLevel2) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kLinearBumpField, &g_bump);
  if (kernel == nullptr) return nullptr;
  // The angle is in radians, as std::cos and std::sin expect. An angle of 0 points the direction
  // along x, so the band itself runs vertically.
  const double angle = floatOf(inputAngle.get());
  // The cosine and sine form a vector of length 1, so the kernel's dot product is a true distance
  // across the band. With size 100, a point 30 units from the centre line has t = 0.6 and a height
  // 0.8 of the way from level1 to level2; the edges lie 50 units out on either side.
  Ref<JXVector> direction = JXVector::vectorWithX(std::cos(angle), std::sin(angle));
  return autoreleased(apply(
      kernel, {inputCenter.get(), direction.get(), inputSize.get(), inputLevel1.get(), inputLevel2.get(), nullptr}));
}

Ref<MRDictionary> JXLinearBumpField::customAttributes() const {
  // The angle's slider ends at 2π, one full turn in radians. A half turn already gives the same
  // picture, since the kernel squares the distance from the centre line.
  return filterAttributes("JXLinearBumpField", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputCenter", vectorEntry(kJXAttributeTypePosition, {0, 0})},
                           {"inputSize", distanceEntry(100, 0, 1000)},
                           {"inputAngle", distanceEntry(0, 0, 2 * M_PI)},
                           {"inputLevel1", distanceEntry(0, 0, 1)},
                           {"inputLevel2", distanceEntry(1, 0, 1)}});
}

// ---- Mask to alpha and shadow mask.

MRObject* JXAdvancedMaskToAlpha::outputImage() {
  // The colour is needed as an object, because it is handed to the kernel unchanged.
  if (!inputImage || !inputColor) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kMaskToAlpha, &g_mask_to_alpha);
  Ref<JXSampler> mask = nearestSampler(inputImage.get());
  if (kernel == nullptr || !mask) return nullptr;
  // The result covers the same area as the mask; within it, black mask pixels give full
  // transparency.
  Ref<JXFilterShape> definition = mask->definition();
  return autoreleased(apply(kernel, {mask.get(), inputColor.get(), definitionKey(), definition.get(), nullptr}));
}

Ref<MRDictionary> JXAdvancedMaskToAlpha::customAttributes() const {
  return filterAttributes("JXAdvancedMaskToAlpha", {kStylize[0], kStylize[1], kStylize[2]},
                          {{"inputColor", colourEntry(0.6, 0.45, 0.3)}});
}

MRObject* JXMakeShadowMask::outputImage() {
  // The opacity is passed on as an object, so a missing one ends in null instead of standing for a
  // default.
  if (!inputImage || !inputColor || !inputOpacity) return nullptr;
  // The kernel weighs the colour by alpha less coverage. Opaque black gives 1 and the full shadow,
  // opaque white gives 0, and opaque grey of 0.25 at opacity 0.5 gives 0.75 · 0.5 = 0.375.
  // Transparent pixels give 0 as well, since both terms vanish, so no shadow appears outside the
  // mask's shape.
  JXKernel* kernel = JXFilterKernelFromSource(kMakeShadowMask, &g_shadow_mask);
  Ref<JXSampler> mask = nearestSampler(inputImage.get());
  if (kernel == nullptr || !mask) return nullptr;
  Ref<JXFilterShape> definition = mask->definition();
  return autoreleased(apply(
      kernel, {mask.get(), inputColor.get(), inputOpacity.get(), definitionKey(), definition.get(), nullptr}));
}

Ref<MRDictionary> JXMakeShadowMask::customAttributes() const {
  // By default the shadow is black at full opacity, which leaves its strength to the mask alone.
  return filterAttributes(
      "JXMakeShadowMask", {kStylize[0], kStylize[1], kStylize[2]},
      {{"inputColor", colourEntry(0, 0, 0)},
       {"inputOpacity", numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                             {kJXAttributeIdentity, 1},
                                                             {kJXAttributeMin, 0},
                                                             {kJXAttributeSliderMin, 0},
                                                             {kJXAttributeSliderMax, 1}})}});
}

// ---- Edge ramps.

void edge_function_coefficients(double* a, double* b, double* c, float x1, float y1, float x2, float y2, float w) {
  // Finds a, b and c so that a·x + b·y + c is 0.5 on the line through the two points and changes
  // by 1 over a distance of w across it. For (0, 0) to (10, 0) with w = 2 the result is a = 0, b =
  // 0.5, c = 0.5: 1 at y = 1 and 0 at y = −1. The value is not limited to 0 … 1 here.
  const double dx = x2 - x1, dy = y2 - y1;
  // l scales the line's normal to length 1 and k spreads the ramp over w. The two points must
  // differ and w must not be 0, as both are divisors.
  const double l = 1 / std::sqrt(dx * dx + dy * dy), k = 1 / static_cast<double>(w);
  // Fixes the line's distance from the origin. Exchanging the two points flips the sign of this
  // and of both differences, so the ramp then rises on the other side of the line.
  const float cross = x1 * y2 - y1 * x2;
  *a = -dy * l * k;
  *b = dx * l * k;
  *c = cross * l * k + 0.5;
}
