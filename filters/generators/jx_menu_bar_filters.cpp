/*
 * Builds a menu bar picture from a background as a graph of chained filters and kernel passes.
 * JXMenuGenerator settles the background and the logo, scales and flips the logo, makes
 * JXMenuBarGenerator and JXMenuDuzideGenerator by name through chained, and composites their
 * results with the menuOver kernel. Those two each blur the background, reduce an area of it to
 * one average pixel, and pass both samplers to their own kernel. JXMenuBarBlendMode stands apart
 * and works on its image unblurred. An outputImage hands inputImage back untouched when
 * hasNonFiniteNumber reports true. The kernel slots and the two built-in logos are the state
 * shared between calls.
 */
#include "filters/generators/jx_menu_bar_filters.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::S;

// The member's own name becomes the ivar's name through #KEY. The chained calls in
// JXMenuGenerator::outputImage spell the same names as strings, so renaming a field means changing
// those strings too, which the compiler will not point out.
#define HV_VEC(CLS, KEY) MRAddIvar<&CLS::KEY>(cls, #KEY, "@\"JXVector\"")
#define HV_NUM(CLS, KEY) MRAddIvar<&CLS::KEY>(cls, #KEY, "@\"MRNumber\"")
#define HV_IMG(CLS, KEY) MRAddIvar<&CLS::KEY>(cls, #KEY, "@\"JXImage\"")
// The regionOf selector must stay spelled exactly as in the apply calls below, because the kernel
// passes name their region method by that selector.
#define HV_METHODS(CLS)                                                                     \
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&CLS::outputImage>());        \
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&CLS::regionOf>())

// This class and the next two are kernel filters, so they register a region method beside
// outputImage.
MR_DEFINE_CLASS(JXMenuBarBlendMode, JXFilter, [](MRClass* cls) {
  HV_IMG(JXMenuBarBlendMode, inputImage);
  HV_VEC(JXMenuBarBlendMode, inputExtent);
  HV_VEC(JXMenuBarBlendMode, inputWhiteParams);
  HV_VEC(JXMenuBarBlendMode, inputRampParams);
  HV_VEC(JXMenuBarBlendMode, inputBottomLineParams);
  HV_NUM(JXMenuBarBlendMode, inputTopLine);
  HV_METHODS(JXMenuBarBlendMode);
})
MR_DEFINE_CLASS(JXMenuBarGenerator, JXFilter, [](MRClass* cls) {
  HV_IMG(JXMenuBarGenerator, inputImage);
  HV_VEC(JXMenuBarGenerator, inputExtent);
  HV_VEC(JXMenuBarGenerator, inputWhiteParams);
  HV_VEC(JXMenuBarGenerator, inputRampParams);
  HV_NUM(JXMenuBarGenerator, inputTopLine);
  HV_NUM(JXMenuBarGenerator, inputRadius);
  MRAddIvar<&JXMenuBarGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_METHODS(JXMenuBarGenerator);
})
MR_DEFINE_CLASS(JXMenuDuzideGenerator, JXFilter, [](MRClass* cls) {
  HV_IMG(JXMenuDuzideGenerator, inputImage);
  HV_IMG(JXMenuDuzideGenerator, inputDuzideImage);
  HV_VEC(JXMenuDuzideGenerator, inputExtent);
  HV_VEC(JXMenuDuzideGenerator, inputBlackParams);
  HV_VEC(JXMenuDuzideGenerator, inputRampParams);
  HV_VEC(JXMenuDuzideGenerator, inputShineGeometry);
  HV_VEC(JXMenuDuzideGenerator, inputShineParams);
  HV_VEC(JXMenuDuzideGenerator, inputShadowParams);
  HV_NUM(JXMenuDuzideGenerator, inputBevel);
  HV_NUM(JXMenuDuzideGenerator, inputRadius);
  HV_METHODS(JXMenuDuzideGenerator);
})
MR_DEFINE_CLASS(JXMenuGenerator, JXFilter, [](MRClass* cls) {
  // JXMenuGenerator's bar and logo settings carry the prefixes inputBar and inputDuzide, and reach
  // the two inner filters under the plain names: inputBarRampParams is set there as
  // inputRampParams.
  HV_IMG(JXMenuGenerator, inputImage);
  HV_IMG(JXMenuGenerator, inputDuzideImage);
  HV_VEC(JXMenuGenerator, inputBarExtent);
  HV_VEC(JXMenuGenerator, inputBarWhiteParams);
  HV_VEC(JXMenuGenerator, inputBarRampParams);
  HV_NUM(JXMenuGenerator, inputBarTopLine);
  HV_NUM(JXMenuGenerator, inputBarRadius);
  MRAddIvar<&JXMenuGenerator::inputBarColor>(cls, "inputBarColor", "@\"JXColor\"");
  HV_VEC(JXMenuGenerator, inputDuzideExtent);
  HV_VEC(JXMenuGenerator, inputDuzideBlackParams);
  HV_VEC(JXMenuGenerator, inputDuzideRampParams);
  HV_VEC(JXMenuGenerator, inputDuzideShineGeometry);
  HV_VEC(JXMenuGenerator, inputDuzideShineParams);
  HV_VEC(JXMenuGenerator, inputDuzideShadowParams);
  HV_NUM(JXMenuGenerator, inputDuzideBevel);
  HV_NUM(JXMenuGenerator, inputDuzideRadius);
  // No region method is registered here: the final pass reads both of its samplers at the
  // destination point.
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMenuGenerator::outputImage>());
})
#undef HV_METHODS
#undef HV_IMG
#undef HV_NUM
#undef HV_VEC

namespace {

// The bar: the blurred background mixed with the average colour by ramp.x,
// lightened towards white by white.x at the bar's foot rising by white.y
// to its top, tinted by the colour (its alpha the amount), the top row
// lightened by the top line. Opaque.
#define HV_MENU_COMMON                                                             \
  "  vec2 p = destCoord();\n"                                                      \
  "  vec4 a = sample(avg, samplerTransform(avg, vec2(0.5, 0.5)));\n"               \
  "  float t = clamp((p.y - corner.y) / max(height, 0.000001), 0.0, 1.0);\n"
// With corner.y 878 and height 22, a point at y 889 has t = 11/22 = 0.5, so white.x 0.2 and
// white.y 0.4 mix in 0.4 of white. The tint's amount is color.a × ramp.y, so a ramp.y of 0 turns
// the tint off. The top line starts at y 899, one unit below the top. The blur's rgb is used
// undivided because blurSampler has already made it opaque.
const char kMenuBar[] =
    "kernel vec4 menuBar(sampler blur, sampler avg, vec2 corner, float height, vec4 white, vec4 ramp,"
    " float topLine, __color color) {\n"
    HV_MENU_COMMON
    "  vec4 b = sample(blur, samplerCoord(blur));\n"
    "  vec3 c = mix(b.rgb, a.rgb, clamp(ramp.x, 0.0, 1.0));\n"
    "  c = mix(c, vec3(1.0, 1.0, 1.0), clamp(white.x + white.y * t, 0.0, 1.0));\n"
    "  c = mix(c, color.rgb, clamp(color.a * ramp.y, 0.0, 1.0));\n"
    "  float top = step(corner.y + height - 1.0, p.y);\n"
    "  c = mix(c, vec3(1.0, 1.0, 1.0), clamp(topLine, 0.0, 1.0) * top);\n"
    "  return vec4(c, 1.0);\n"
    "}\n";
// The logo's material: the blurred background and the average, darkened
// towards black by black.x at the foot rising by black.y, with a soft
// elliptic shine of strength shine.x at geometry (centre x, y relative to
// the corner, radii).
const char kMenuDuzide[] =
    "kernel vec4 menuDuzide(sampler blur, sampler avg, vec2 corner, float height, vec4 black, vec4 ramp,"
    " vec4 geometry, vec4 shine) {\n"
    HV_MENU_COMMON
    "  vec4 b = sample(blur, samplerCoord(blur));\n"
    "  vec3 c = mix(b.rgb, a.rgb, clamp(ramp.x, 0.0, 1.0));\n"
    "  c = c * (1.0 - clamp(black.x + black.y * t, 0.0, 1.0));\n"
    "  vec2 q = (p - corner - geometry.xy) / max(abs(geometry.zw), vec2(0.000001, 0.000001));\n"
    "  float s = clamp(1.0 - dot(q, q), 0.0, 1.0) * shine.x;\n"
    "  c = mix(c, vec3(1.0, 1.0, 1.0), clamp(s, 0.0, 1.0));\n"
    "  return vec4(c, 1.0);\n"
    "}\n";
// The bar over the image itself; the bottom row darkened by bottom.x.
const char kMenuBarBlend[] =
    "kernel vec4 menubarBlend(sampler src, sampler avg, vec2 corner, float height, vec4 white, vec4 ramp,"
    " vec4 bottom, float topLine) {\n"
    HV_MENU_COMMON
    "  vec4 s = sample(src, samplerCoord(src));\n"
    "  vec3 c = mix(s.rgb / max(s.a, 0.000001), a.rgb, clamp(ramp.x, 0.0, 1.0));\n"
    "  c = mix(c, vec3(1.0, 1.0, 1.0), clamp(white.x + white.y * t, 0.0, 1.0));\n"
    "  float top = step(corner.y + height - 1.0, p.y), foot = 1.0 - step(corner.y + 1.0, p.y);\n"
    "  c = mix(c, vec3(1.0, 1.0, 1.0), clamp(topLine, 0.0, 1.0) * top);\n"
    "  c = c * (1.0 - clamp(bottom.x, 0.0, 1.0) * foot);\n"
    "  return vec4(c, 1.0);\n"
    "}\n";
#undef HV_MENU_COMMON

// Premultiplied source over.
const char kMenuOver[] =
    "kernel vec4 menuOver(sampler fg, sampler bg) {\n"
    "  vec4 f = sample(fg, samplerCoord(fg));\n"
    "  return f + sample(bg, samplerCoord(bg)) * (1.0 - f.a);\n"
    "}\n";

// One slot belongs to one kernel source, and the two are handed together to
// JXFilterKernelFromSource. Keep the pairs one to one when adding a kernel.
std::atomic<JXKernel*> menuOverSlot{nullptr};
std::atomic<JXKernel*> menuBarSlot{nullptr}, menuDuzideSlot{nullptr}, menuBarBlendSlot{nullptr};

using Inputs = std::initializer_list<std::pair<const char*, MRObject*>>;

// The output of the filter made by name with the inputs set.
Ref<JXImage> chained(const char* name, Inputs inputs) {
  // An unknown name gives null, and so does an output that is not an image. Callers do not test
  // each step: a null result is passed on as the next step's input.
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return Ref<JXImage>();
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  // Read last, since an outputImage in this file builds its graph from the inputs as they stand at
  // the moment of the call.
  Ref<MRObject> out = f->valueForKey(S(kJXOutputImageKey).get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

// The vector's components are x, y, width and height, in that order.
DXRect rectOf(const JXVector* v) {
  return DXRectMake(component(v, 0), component(v, 1), component(v, 2), component(v, 3));
}

Ref<JXVector> v4(double x, double y, double z, double w) { return JXVector::vectorWithX(x, y, z, w); }

// Each of r, g, b and a weighs the input's four channels into one output channel, and bias is
// added afterwards. A zero row therefore replaces its channel by the bias alone.
Ref<JXImage> colorMatrix(JXImage* image, Ref<JXVector> r, Ref<JXVector> g, Ref<JXVector> b, Ref<JXVector> a,
                         Ref<JXVector> bias) {
  return chained("JXColorMatrix", {{"inputImage", image},
                                   {"inputRVector", r.get()},
                                   {"inputGVector", g.get()},
                                   {"inputBVector", b.get()},
                                   {"inputAVector", a.get()},
                                   {"inputBiasVector", bias.get()}});
}

// The blurred background made opaque.
Ref<JXSampler> blurSampler(JXImage* image, MRNumber* radius) {
  Ref<JXImage> blur = chained("JXGaussianBlur", {{"inputImage", image}, {"inputRadius", radius}});
  // The alpha row is zero and its bias 1, so alpha becomes 1 everywhere while the colours pass
  // through. The menuBar and menuDuzide kernels rely on this when they take b.rgb without dividing
  // by alpha.
  Ref<JXImage> opaque =
      colorMatrix(blur.get(), v4(1, 0, 0, 0), v4(0, 1, 0, 0), v4(0, 0, 1, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 1));
  return JXSampler::samplerWithImage(opaque.get());
}

// The average is a single pixel at the origin whatever area is given, which is why the kernels
// sample it at the fixed point (0.5, 0.5).
Ref<JXSampler> averageSampler(JXImage* image, DXRect area) {
  Ref<JXVector> extent = v4(area.origin.x, area.origin.y, area.size.width, area.size.height);
  return JXSampler::samplerWithImage(chained("JXAreaAverage", {{"inputImage", image}, {"inputExtent", extent.get()}}).get());
}

// The average must stay the second sampler in the kernels' argument lists, as index 1 is how it is
// recognised here. Asking for destRect instead would miss its pixel whenever the destination lies
// away from the origin.
DXRect menuRegion(int32_t index, DXRect destRect) { return index == 1 ? DXRectMake(0, 0, 1, 1) : destRect; }

// A null image stays null, so a missing logo can pass through the steps that place it.
Ref<JXImage> translated(JXImage* image, double x, double y) {
  return image ? image->imageByApplyingTransform(DXAffineTransformMakeTranslation(x, y)) : Ref<JXImage>();
}

// A neutral logo: a soft-edged white disc with a ring cut out, over
// transparency, premultiplied RGBA_8.
Ref<JXImage> makeLogo(int w, int h) {
  // The product is formed in size_t, so it does not pass through int. Rows are packed without
  // padding, matching the w * 4 row stride given to the image.
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  // The 32 × 22 logo gets a radius of 22 × 0.45 = 9.9 about (16, 11); the 96 × 88 one gets 39.6
  // about (48, 44).
  const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.45;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      // Measured from the pixel's centre, hence the added halves.
      const double d = std::hypot(col + 0.5 - cx, row + 0.5 - cy);
      // Alpha falls from 1 to 0 over one pixel across the rim: at r = 9.9 it is 1 up to a distance
      // of 9.4 and 0 from 10.4 on.
      double a = std::clamp(r - d + 0.5, 0.0, 1.0);
      // Cuts a ring centred at 0.55 r with a half width of 0.1 r, again with one-pixel edges. For
      // r = 9.9 the ring's centre line is at 5.445; alpha is 0 within 0.49 of it and untouched
      // beyond 1.49.
      a *= 1 - std::clamp(0.5 - std::fabs(d - r * 0.55) + r * 0.1, 0.0, 1.0);
      const uint8_t v = static_cast<uint8_t>(std::lround(a * 255));
      uint8_t* px = &bytes[(size_t(row) * w + col) * 4];
      // White premultiplied by alpha has all four channels equal to alpha.
      px[0] = px[1] = px[2] = px[3] = v;
    }
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), w * 4, DXSizeMake(w, h), kJXFormatRGBA8, unmatched.get());
}

}  // namespace

// Both logos are made on the first call, whichever one is asked for. The caller gets a borrowed
// pointer: the leaked reference keeps the image alive for the life of the process.
JXImage* JXMenuBuiltinLogo(bool large) {
  // Made once each (also when two threads ask at once) and kept.
  static JXImage* const small = makeLogo(32, 22).leak();
  static JXImage* const big = makeLogo(96, 88).leak();
  return large ? big : small;
}

JXImage* JXMenuLogoFor(JXImage* given, float h) {
  if (given) return given;
  // At exactly 22 the small logo is chosen, which is already 22 high and needs no scaling. NaN is
  // tested separately because h > 22 is false for it.
  return JXMenuBuiltinLogo(h > 22 || std::isnan(h));
}

// The user info is ignored in all three region methods; the sampler's index alone decides.
DXRect JXMenuBarBlendMode::regionOf(int32_t i, DXRect d, MRObject*) { return menuRegion(i, d); }
DXRect JXMenuBarGenerator::regionOf(int32_t i, DXRect d, MRObject*) { return menuRegion(i, d); }
DXRect JXMenuDuzideGenerator::regionOf(int32_t i, DXRect d, MRObject*) { return menuRegion(i, d); }

MRObject* JXMenuBarBlendMode::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> source = JXSampler::samplerWithImage(inputImage.get());
  const DXRect e = rectOf(inputExtent.get());
  Ref<JXSampler> average = averageSampler(inputImage.get(), e);
  Ref<JXVector> corner = JXVector::vectorWithX(DXRectGetMinX(e), DXRectGetMaxY(e));
  Ref<MRNumber> height = MRNumber::numberWithFloat(static_cast<float>(e.size.height));
  // The extent is passed as the pass's domain of definition, so this filter needs no crop
  // afterwards, unlike the two generators below.
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(e);
  // The arguments follow the kernel's parameter order, then come option keys each with its value,
  // then the closing nullptr. The kernel divides the source by its alpha, floored at 0.000001, so
  // a fully transparent pixel counts as black instead of dividing by zero.
  return filter_support::autoreleased(apply(
      JXFilterKernelFromSource(kMenuBarBlend, &menuBarBlendSlot),
      {source.get(), average.get(), corner.get(), height.get(), inputWhiteParams.get(), inputRampParams.get(),
       inputBottomLineParams.get(), inputTopLine.get(), S(kJXApplyOptionDefinition).get(),
       static_cast<MRObject*>(domain.get()), nullptr},
      MR_SELECTOR("regionOf:destRect:userInfo:")));
}

MRObject* JXMenuBarGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> blur = blurSampler(inputImage.get(), inputRadius.get());
  const DXRect e = rectOf(inputExtent.get());
  // Without an image the null rectangle makes bounded false below.
  const DXRect i = inputImage ? inputImage->extent() : DXRectNull;
  // The bar's rows across the image's whole width; across the bar's own
  // where the image has no finite width (a flat colour), which no area
  // average can cover.
  const bool bounded = !DXRectIsNull(i) && !DXRectIsInfinite(i) && std::isfinite(i.size.width);
  // JXMenuGenerator passes a bar 200000 wide. For an image spanning x 0 to 1440 and a bar at y 878
  // of height 22, the average is taken over (0, 878, 1440, 22), so the empty space beside the
  // image does not dilute it.
  const DXRect rows = bounded ? DXRectMake(i.origin.x, e.origin.y, i.size.width, e.size.height) : e;
  Ref<JXSampler> average = averageSampler(inputImage.get(), rows);
  Ref<JXVector> corner = JXVector::vectorWithX(DXRectGetMinX(e), DXRectGetMinY(e));
  Ref<MRNumber> height = MRNumber::numberWithFloat(static_cast<float>(e.size.height));
  Ref<JXImage> bar = apply(JXFilterKernelFromSource(kMenuBar, &menuBarSlot),
                           {blur.get(), average.get(), corner.get(), height.get(), inputWhiteParams.get(),
                            inputRampParams.get(), inputTopLine.get(), inputColor.get(), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  // The kernel clamps t but does not test the bar's bounds, so it would also colour points outside
  // them. The crop is what confines the bar to its extent.
  return filter_support::autoreleased(bar ? bar->imageByCroppingToRect(e) : bar);
}

MRObject* JXMenuDuzideGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> blur = blurSampler(inputImage.get(), inputRadius.get());
  const DXRect e = rectOf(inputExtent.get());
  // The average here covers the logo's own extent, not the whole width as for the bar.
  Ref<JXSampler> average = averageSampler(inputImage.get(), e);
  Ref<JXVector> corner = JXVector::vectorWithX(DXRectGetMinX(e), DXRectGetMinY(e));
  Ref<MRNumber> height = MRNumber::numberWithFloat(static_cast<float>(e.size.height));
  // The shine falls off as 1 − |q|², where q is the distance from its centre in radii: full
  // shine.x at the centre, 0.75 of it halfway out, and nothing from the radius on.
  Ref<JXImage> material = apply(JXFilterKernelFromSource(kMenuDuzide, &menuDuzideSlot),
                                {blur.get(), average.get(), corner.get(), height.get(), inputBlackParams.get(),
                                 inputRampParams.get(), inputShineGeometry.get(), inputShineParams.get(),
                                 S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(inputExtent.get()), nullptr},
                                MR_SELECTOR("regionOf:destRect:userInfo:"));
  const JXVector* shadow = inputShadowParams.get();
  const float opacity = static_cast<float>(component(shadow, 3));
  // The inner shadow: black where the moved, blurred logo is transparent.
  Ref<JXImage> moved =
      translated(inputDuzideImage.get(), DXRectGetMinX(e) + component(shadow, 0), DXRectGetMinY(e) + component(shadow, 1));
  Ref<MRNumber> blurRadius = MRNumber::numberWithFloat(static_cast<float>(component(shadow, 2)));
  Ref<JXImage> blurred = chained("JXGaussianBlur", {{"inputImage", moved.get()}, {"inputRadius", blurRadius.get()}});
  // Alpha becomes opacity − opacity × the logo's alpha. With an opacity of 0.4, a point the moved
  // logo covers fully gets 0, a half covered one 0.2 and an uncovered one 0.4.
  Ref<JXImage> shade = colorMatrix(blurred.get(), v4(0, 0, 0, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0),
                                   v4(0, 0, 0, -opacity), v4(0, 0, 0, opacity));
  // The shade must go over the material before the cut. It is darkest outside the moved logo, and
  // the cut then keeps just the part inside the real one, which is what makes the shadow an inner
  // one.
  Ref<JXImage> shaded =
      chained("JXSourceOverCompositing", {{"inputImage", shade.get()}, {"inputBackgroundImage", material.get()}});
  Ref<JXImage> placed = translated(inputDuzideImage.get(), DXRectGetMinX(e), DXRectGetMinY(e));
  Ref<JXImage> cut =
      chained("JXSourceInCompositing", {{"inputImage", shaded.get()}, {"inputBackgroundImage", placed.get()}});
  // The bevel: white at bevel × the logo's alpha, height/22 above it.
  const float bevel = floatOf(inputBevel.get());
  Ref<JXImage> highlight = colorMatrix(inputDuzideImage.get(), v4(0, 0, 0, 0), v4(0, 0, 0, 0), v4(0, 0, 0, 0),
                                       v4(0, 0, 0, bevel), v4(1, 1, 1, 0));
  // The lift is one unit for a height of 22 and four for 88, so the bevel keeps its proportion as
  // the logo grows.
  Ref<JXImage> raised = translated(highlight.get(), DXRectGetMinX(e), DXRectGetMinY(e) + e.size.height / 22);
  // The logo lies over the highlight, so the white shows mainly as a thin edge where the raised
  // copy sticks out from behind.
  Ref<JXImage> out =
      chained("JXSourceOverCompositing", {{"inputImage", cut.get()}, {"inputBackgroundImage", raised.get()}});
  return filter_support::autoreleased(out ? out->imageByCroppingToRect(e) : out);
}

MRObject* JXMenuGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // The background: read anew on every call.
  const char* flat = std::getenv("JX_NO_BACKGROUND_IMAGE");
  Ref<JXImage> background = inputImage;
  if (!inputImage || flat) {
    // A value of 0.25 gives a quarter grey, and text that is not a number gives black, because
    // atof returns 0 for it. With neither a variable nor an image the grey is 0.5.
    const double g = flat ? static_cast<float>(std::atof(flat)) : 0.5;
    Ref<JXColor> grey = JXColor::colorWithRed(g, g, g, 1);
    background = chained("JXConstantColorGenerator", {{kJXInputColorKey, grey.get()}});
  }
  // The fourth component of the logo's extent is its height, which picks the built-in logo and
  // sets the scale.
  const float h = static_cast<float>(component(inputDuzideExtent.get(), 3));
  Ref<JXImage> logo(JXMenuLogoFor(inputDuzideImage.get(), h));
  const double logoHeight = logo ? logo->extent().size.height : 0;
  // A height without a number would scale by NaN: the logo keeps its own.
  const double height = std::isnan(h) ? logoHeight : h;
  // Skips a needless resample when the sizes agree, and the second test keeps a logo without
  // height from being divided by. For h = 30 and no given logo, the large one is scaled by 30/88,
  // about 0.341.
  if (height != logoHeight && logoHeight > 0) {
    Ref<MRNumber> scale = MRNumber::numberWithFloat(static_cast<float>(height / logoHeight));
    Ref<MRNumber> one = MRNumber::numberWithFloat(1.0f);
    logo = chained("JXLanczosScaleTransform",
                   {{kJXInputImageKey, logo.get()}, {kJXInputScaleKey, scale.get()}, {kJXInputAspectRatioKey, one.get()}});
  }
  // Mirrors top and bottom by y' = height − y, which maps the span from 0 to height onto itself.
  // It follows the scaling because it needs the final height.
  Ref<JXImage> flipped = logo ? logo->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, -1, 0, height)) : logo;
  const JXVector* bar = inputBarExtent.get();
  // The given extent supplies just y and height. The bar runs from x −100000 to 100000 regardless
  // of the x and width passed in.
  Ref<JXVector> barExtent = v4(-100000, component(bar, 1), 200000, component(bar, 3));
  Ref<JXImage> barImage = chained("JXMenuBarGenerator", {{"inputImage", background.get()},
                                                          {"inputExtent", barExtent.get()},
                                                          {"inputWhiteParams", inputBarWhiteParams.get()},
                                                          {"inputRampParams", inputBarRampParams.get()},
                                                          {"inputTopLine", inputBarTopLine.get()},
                                                          {"inputRadius", inputBarRadius.get()},
                                                          {"inputColor", inputBarColor.get()}});
  // The logo layer works from the same background as the bar, but with its own blur radius and
  // settings.
  Ref<JXImage> logoLayer = chained("JXMenuDuzideGenerator", {{"inputImage", background.get()},
                                                              {"inputDuzideImage", flipped.get()},
                                                              {"inputExtent", inputDuzideExtent.get()},
                                                              {"inputBlackParams", inputDuzideBlackParams.get()},
                                                              {"inputRampParams", inputDuzideRampParams.get()},
                                                              {"inputShineParams", inputDuzideShineParams.get()},
                                                              {"inputShineGeometry", inputDuzideShineGeometry.get()},
                                                              {"inputShadowParams", inputDuzideShadowParams.get()},
                                                              {"inputBevel", inputDuzideBevel.get()},
                                                              {"inputRadius", inputDuzideRadius.get()}});
  // The logo over the bar, as a kernel pass: the engine's own source-over
  // node renders nothing for these two trees (they share the background).
  Ref<JXSampler> fg = JXSampler::samplerWithImage(logoLayer.get()), bg = JXSampler::samplerWithImage(barImage.get());
  // The union keeps any part of the logo that reaches beyond the bar. If either sampler is
  // missing, the domain is null.
  Ref<JXFilterShape> domain = fg && bg ? fg->definition()->unionWith(bg->definition().get()) : nullptr;
  // The logo layer must come first, as menuOver treats its first sampler as the foreground. Where
  // that has alpha 0.25, the bar contributes 0.75 of its colour.
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kMenuOver, &menuOverSlot),
                                            {fg.get(), bg.get(), S(kJXApplyOptionDefinition).get(),
                                             static_cast<MRObject*>(domain.get()), nullptr}));
}
