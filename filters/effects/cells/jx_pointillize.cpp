#include "filters/effects/cells/jx_pointillize.h"

#include <atomic>
#include <cmath>

#include "filters/effects/cells/cell_support.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXPointillize, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPointillize::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPointillize::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXPointillize::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPointillize::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPointillize::regionOf>());
})

namespace {

// The grid's points lie at L + i·D, L the pass's offset moved to the first
// pass's (the passes with a zero cell component hand an offset one pixel
// lower, for the lower corner). A point of cell k takes in this pass the
// grid point k + v/D: the four passes visit the four corners of its cell,
// so every dot is drawn whole. The dot's centre is the grid point moved by
// (noise.rg − 1/2)·a·D, toward zero to whole pixels (at most a·D/2), its
// radius 0.7·D·b·(1 + c·(2·noise.b − 1)) (with the move less than D, so the
// four corners' quadrants hold it), its colour the image's pixel at its
// centre; it is laid over what the passes drew so far with one pixel of
// soft edge.
const char kPointillizeStep[] =
    "kernel vec4 pointillizeStep(sampler src, sampler acc, sampler noise, float D, float a, float b, float c,\n"
    "                            vec2 o, vec2 v) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 under = sample(acc, samplerCoord(acc));\n"
    "  vec2 L = o + compare(-v, vec2(0.0), vec2(1.0));\n"
    "  vec2 g = floor((p - L) / D) + compare(-v, vec2(1.0), vec2(0.0));\n" HV_CELL_NOISE("g", "n")
    "  vec2 j = (n.rg - vec2(0.5)) * (a * D);\n"
    "  j = sign(j) * floor(abs(j));\n"
    "  vec2 centre = L + g * D + j;\n"
    "  float r = 0.7 * D * b * (1.0 + c * (2.0 * n.b - 1.0));\n"
    "  float cover = clamp(r - distance(p, centre) + 0.5, 0.0, 1.0);\n"
    "  vec4 drop = sample(src, samplerTransform(src, centre)) * cover;\n"
    "  return drop + under * (1.0 - drop.a);\n"
    "}\n";

std::atomic<JXKernel*> pointillizeSlot{nullptr};

// The white ground: white wherever the image has alpha, with its alpha.
Ref<JXImage> whiteGround(JXImage* image) {
  JXColorMatrix::classRecord();
  Ref<JXVector> zero = JXVector::vectorWithX(0, 0, 0, 0), alpha = JXVector::vectorWithX(0, 0, 0, 1),
                bias = JXVector::vectorWithX(1, 1, 1, 0);
  Ref<JXFilter> m = JXFilter::filterWithName_keysAndValues(
      S("JXColorMatrix").get(), {S("inputImage").get(), image, S("inputRVector").get(), zero.get(),
                                 S("inputGVector").get(), zero.get(), S("inputBVector").get(), zero.get(),
                                 S("inputAVector").get(), alpha.get(), S("inputBiasVector").get(), bias.get(), nullptr});
  return m ? Ref<JXImage>(dynamic_cast<JXImage*>(m->valueForKey(S("outputImage").get()).get())) : Ref<JXImage>();
}

}  // namespace

Ref<MRDictionary> JXPointillize::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), effects::scalarEntry(kJXAttributeTypeDistance, 20, 1, 1, 1, 100).get()}});
}

MRObject* JXPointillize::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float D = cell_support::evenCellSize(filter_support::floatOf(inputRadius.get()));
  // Cells of no size leave every pixel as it is.
  if (!(D > 0)) return effects::unchangedFor(this, "inputRadius", inputImage);
  Ref<MRNumber> Dn = effects::floatNumber(D);
  const double rx = static_cast<float>(std::round(effects::component(inputCenter.get(), 0)));
  const double ry = static_cast<float>(std::round(effects::component(inputCenter.get(), 1)));
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = effects::grownDomain(s.get(), filter_support::saturatingInt32(1.5 * D));
  Ref<MRNumber> a = effects::floatNumber(0.65f), b = effects::floatNumber(0.71f), c = effects::floatNumber(0.1f);
  Ref<JXSampler> noise = effects::nearestSampler(JXImage::noiseImage());
  Ref<JXImage> acc = whiteGround(inputImage.get());
  const struct {
    double ox, oy, vx, vy;
  } passes[] = {{rx + 0.5, ry + 0.5, D, D}, {rx - 0.5, ry + 0.5, 0, D}, {rx + 0.5, ry - 0.5, D, 0},
                {rx - 0.5, ry - 0.5, 0, 0}};
  JXKernel* kernel = JXFilterKernelFromSource(kPointillizeStep, &pointillizeSlot);
  for (const auto& pass : passes) {
    Ref<JXVector> o = JXVector::vectorWithX(pass.ox, pass.oy), v = JXVector::vectorWithX(pass.vx, pass.vy);
    Ref<MRArray> info = MRArray::arrayWithObjects({v.get(), Dn.get(), a.get()});
    Ref<JXSampler> under = JXSampler::samplerWithImage(acc.get());
    acc = apply(kernel,
                {s.get(), under.get(), noise.get(), Dn.get(), a.get(), b.get(), c.get(), o.get(), v.get(),
                 effects::definitionKey(), static_cast<MRObject*>(domain.get()), effects::userInfoKey(),
                 static_cast<MRObject*>(info.get()), nullptr},
                MR_SELECTOR("regionOf:destRect:userInfo:"));
  }
  return filter_support::autoreleased(acc);
}

DXRect JXPointillize::regionOf(int32_t samplerIndex, DXRect r, MRObject* userInfo) {
  if (samplerIndex == 1) return r;
  if (samplerIndex == 2) return DXRectInfinite;
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (!info || info->count() != 3) return DXRectInfinite;
  auto* v = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  const float ox = static_cast<float>(effects::component(v, 0)), oy = static_cast<float>(effects::component(v, 1));
  const float D = filter_support::floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(1)));
  const float f = filter_support::floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(2)));
  const float lo = static_cast<float>((static_cast<double>(f) * -0.5 - 1) * D + 0.5);
  const float hi = static_cast<float>(static_cast<double>(D) * (static_cast<double>(f) * 0.5) + 0.5);
  const float g = hi - lo;
  const DXRect out = DXRectMake(r.origin.x + lo + ox, r.origin.y + lo + oy, r.size.width + g, r.size.height + g);
  return std::isfinite(out.origin.x) && std::isfinite(out.size.width) ? out : DXRectInfinite;
}
