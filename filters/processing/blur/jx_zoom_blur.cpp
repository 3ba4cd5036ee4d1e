/*
 * Registers a filter that smears its input along the lines through a centre point, and supplies
 * the single pass from which JXBlurLinear builds the whole blur. outputImage hands this object to
 * that driver twice, as the filter to apply kernels through and as the source of passes. The
 * driver then calls blurPass with rising pass numbers, each on the result of the one before.
 * blurPass packs the centre and its strongest scale factor into the user info, and regionOf
 * unpacks them in the same order, so the two must change together.
 */
#include "filters/processing/blur/jx_zoom_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXZoomBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXZoomBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXZoomBlur::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXZoomBlur::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXZoomBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXZoomBlur::regionOf>());
})

namespace {

// The binomial 1-4-6-4-1 over the scale factors 1, s, s², s³ and s⁴ about
// the centre: one pass adds a variance of 4^pass in units of log(0.995)² to
// the logarithm of the scale.
const char kZoomBlur[] =
    "kernel vec4 zoomBlur(sampler src, vec2 c, vec4 f) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 d = p - c;\n"
    "  vec4 s = sample(src, samplerTransform(src, p)) + sample(src, samplerTransform(src, c + d * f.w));\n"
    "  s += 4.0 * (sample(src, samplerTransform(src, c + d * f.x)) +\n"
    "              sample(src, samplerTransform(src, c + d * f.z)));\n"
    "  s += 6.0 * sample(src, samplerTransform(src, c + d * f.y));\n"
    "  return s * 0.0625;\n"
    "}\n";

std::atomic<JXKernel*> zoomBlurSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXZoomBlur::customAttributes() const {
  // 0 is the identity value because JXBlurLinear then applies only the identity kernel. The
  // default of 20 plans six passes, the slider's top of 200 nine.
  Ref<MRDictionary> amount = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 20},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 200}});
  return MRDictionary::dictionaryWithPairs({{S("inputAmount").get(), amount.get()}});
}

MRObject* JXZoomBlur::outputImage() {
  // Tested before the null check, so a non-finite parameter gives back the input as it is, even a
  // null one.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  if (!s) return nullptr;
  return filter_support::autoreleased(
      JXBlurLinear(this, this, s.get(), false, filter_support::floatOf(inputAmount.get())));
}

Ref<JXImage> JXZoomBlur::blurPass(JXSampler* sampler, int32_t pass) {
  // Pass 0 has s = 0.995 and s⁴ ≈ 0.980, pass 1 s ≈ 0.990 and s⁴ ≈ 0.961. From pass 13 on s⁴ is 0
  // in float, a case the extent code below has to handle.
  const float s = static_cast<float>(std::pow(0.995, std::ldexp(1.0, pass)));
  const float s2 = s * s, s4 = s2 * s2;
  Ref<JXVector> scale = JXVector::vectorWithX(s, s2, s * s2, s4);
  const float cx = inputCenter ? static_cast<float>(inputCenter->X()) : 0;
  const float cy = inputCenter ? static_cast<float>(inputCenter->Y()) : 0;
  Ref<JXVector> info = JXVector::vectorWithX(cx, cy, s4);
  Ref<JXVector> centre = inputCenter ? inputCenter : JXVector::vectorWithX(0, 0);

  // The input's extent with its edges mapped away from the centre by 1/s⁴;
  // infinite when the input is, or when s⁴ underflows to 0 and the mapped
  // edges are not finite.
  Ref<JXFilterShape> definition;
  Ref<JXFilterShape> own = sampler->definition();
  const DXRect e = own ? own->extent() : DXRectInfinite;
  if (!own || DXRectIsInfinite(e)) {
    definition = JXFilterShape::shapeWithRect(DXRectInfinite);
  } else {
    // Inverts the kernel's strongest pull: a point at v still colours the destination at (v - c) /
    // s⁴ + c. In pass 0 with the centre at 0, an edge at 100 moves out to about 102.03.
    auto map = [&](double v, double c) { return static_cast<float>((v - c) / s4 + c); };
    const float x0 = map(e.origin.x, cx), x1 = map(e.origin.x + e.size.width, cx);
    const float y0 = map(e.origin.y, cy), y1 = map(e.origin.y + e.size.height, cy);
    if (!(s4 > 0) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
      definition = JXFilterShape::shapeWithRect(DXRectInfinite);
    } else {
      // The union keeps the input's own place, which the kernel's unscaled sample still fills.
      // With the centre at 0, s⁴ = 0.5 and an input from 100 to 200, the mapped span is 200 to 400
      // and leaves out 100 to 200.
      const DXRect r = DXRectMake(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
      definition = JXFilterShape::shapeWithRect(DXRectUnion(e, r));
    }
  }
  return apply(JXFilterKernelFromSource(kZoomBlur, &zoomBlurSlot),
               {sampler, centre.get(), scale.get(), S(kJXApplyOptionDefinition).get(),
                static_cast<MRObject*>(definition.get()), S(kJXApplyOptionUserInfo).get(), info.get(), nullptr});
}

// Takes the hull of the destination and its scaled copy; the samples at s, s² and s³ fall between
// those two. With the centre at 0 and z = 0.98, a destination from 100 to 110 maps to 98 to 107.8,
// so the region is 98 to 110. Without a vector z is 1 and the region is the destination itself.
DXRect JXZoomBlur::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  const float cx = v ? static_cast<float>(v->X()) : 0, cy = v ? static_cast<float>(v->Y()) : 0;
  const float z = v ? static_cast<float>(v->Z()) : 1;
  const float x = static_cast<float>(r.origin.x), y = static_cast<float>(r.origin.y);
  const float w = static_cast<float>(r.size.width), h = static_cast<float>(r.size.height);
  const float x0 = std::min(x, (x - cx) * z + cx), y0 = std::min(y, (y - cy) * z + cy);
  const float x1 = std::max((x + w - cx) * z + cx, x + w), y1 = std::max((y + h - cy) * z + cy, y + h);
  return DXRectMake(x0, y0, x1 - x0, y1 - y0);
}
