#include "filters/effects/cells/jx_crystallize.h"

#include <atomic>
#include <cmath>

#include "filters/effects/cells/cell_support.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "filters/texture_expand.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXCrystallize, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCrystallize::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCrystallize::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXCrystallize::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCrystallize::outputImage>());
  cls->addMethod(MR_SELECTOR("textureROI:forRect:"), MRImplementation<&JXCrystallize::textureROI>());
  cls->addMethod(MR_SELECTOR("enoiseROI:forRect:userInfo:"), MRImplementation<&JXCrystallize::enoiseROI>());
})

namespace {

// The grid points are those of cell_support::nw_sample_point: the point's
// own g0 = 0.5 + D·(floor(p/D − 1/2) + 1/2) and the three beyond it by D.
// The expanded noise has one texel per cell [mD, (m + 1)·D), so the noise
// of g0's cell is read at p − D/2 and that of the next at p + D/2, inside
// half a cell of the point. Each grid point moves by (noise.rg − 1/2)·
// (0.65·D − 1), toward zero to whole pixels (less than 0.325·D), and stays
// on a pixel centre; the pixel takes the colour of the image at the moved
// point nearest to it.
const char kCrystallize[] =
    "kernel vec4 crystallize(sampler src, sampler noise, float D) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 g0 = vec2(0.5) + D * (floor(p / D - vec2(0.5)) + vec2(0.5));\n"
    "  float spread = max(0.65 * D - 1.0, 0.0);\n"
    "  float best = 1e38;\n"
    "  vec2 at = g0;\n"
    "  for (int i = 0; i < 2; i++) {\n"
    "    for (int j = 0; j < 2; j++) {\n"
    "      vec2 k = vec2(float(i), float(j));\n"
    "      vec4 n = sample(noise, samplerTransform(noise, p + D * (k - vec2(0.5))));\n"
    "      vec2 m = (n.rg - vec2(0.5)) * spread;\n"
    "      vec2 q = g0 + D * k + sign(m) * floor(abs(m));\n"
    "      float d = dot(p - q, p - q);\n"
    "      at = d < best ? q : at;\n"
    "      best = min(d, best);\n"
    "    }\n"
    "  }\n"
    "  return sample(src, samplerTransform(src, at));\n"
    "}\n";

std::atomic<JXKernel*> crystallizeSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXCrystallize::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), effects::scalarEntry(kJXAttributeTypeDistance, 20, 1, 1, 1, 100).get()}});
}

MRObject* JXCrystallize::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float D = cell_support::evenCellSize(filter_support::floatOf(inputRadius.get()));
  // Cells of no size leave every pixel as it is.
  if (!(D > 0)) return effects::unchangedFor(this, "inputRadius", inputImage);
  Ref<MRNumber> Dn = effects::floatNumber(D);
  const double cx = std::round(static_cast<float>(effects::component(inputCenter.get(), 0)));
  const double cy = std::round(static_cast<float>(effects::component(inputCenter.get(), 1)));
  Ref<JXSampler> noise = effects::nearestSampler(JXImage::noiseImage());
  const DXRect ne = noise ? noise->extent() : DXRectNull;
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  // One texel per cell [mD, (m + 1)·D); the texels are counted from the
  // cell that holds the centre, so the centre picks the pattern.
  Ref<JXVector> period = JXVector::vectorWithX(ne.size.width, ne.size.height);
  Ref<JXVector> offset = JXVector::vectorWithX(-std::floor(cx / D), -std::floor(cy / D));
  Ref<JXVector> t1 = JXVector::vectorWithX(1.0 / D, 0), t2 = JXVector::vectorWithX(0, 1.0 / D);
  Ref<MRNumber> format = MRNumber::numberWithInt(kJXFormatARGB8);
  Ref<JXImage> expanded =
      apply(JXTextureExpandKernel(),
            {noise.get(), period.get(), offset.get(), t1.get(), t2.get(), S(kJXApplyOptionFormat).get(), format.get(),
             nullptr},
            MR_SELECTOR("textureROI:forRect:"));
  Ref<JXSampler> t = effects::nearestSampler(expanded.get());
  Ref<JXFilterShape> domain = effects::grownDomain(s.get(), filter_support::saturatingInt32(1.5 * D));
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kCrystallize, &crystallizeSlot),
                                            {s.get(), t.get(), Dn.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(domain.get()), effects::userInfoKey(),
                                             static_cast<MRObject*>(Dn.get()), nullptr},
                                            MR_SELECTOR("enoiseROI:forRect:userInfo:")));
}

DXRect JXCrystallize::textureROI(int32_t, DXRect) {
  JXImage* noise = JXImage::noiseImage();
  return noise ? noise->extent() : DXRectNull;
}

DXRect JXCrystallize::enoiseROI(int32_t samplerIndex, DXRect r, MRObject* userInfo) {
  const float D = filter_support::floatOf(dynamic_cast<MRNumber*>(userInfo));
  if (!(D > 0) || !std::isfinite(D)) return DXRectInfinite;
  if (samplerIndex == 0) {
    const DXPoint p0 = cell_support::nw_sample_point(DXRectGetMinX(r) + 0.5, DXRectGetMinY(r) + 0.5, D);
    const DXPoint p1 = cell_support::nw_sample_point(DXRectGetMaxX(r) - 0.5, DXRectGetMaxY(r) - 0.5, D);
    const DXRect cells = DXRectMake(p0.x, p0.y, D + p1.x - p0.x, D + p1.y - p0.y);
    return effects::grownRect(cells, 0.325 * D);
  }
  if (samplerIndex == 1) return effects::grownRect(r, D / 2.0);
  return r;
}
