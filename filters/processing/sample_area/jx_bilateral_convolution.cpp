/*
 * Computes an edge-preserving weighted sum in Lab over a list of points, split into passes because
 * one kernel takes only a few points. outputImage checks the lists, converts the source to Lab,
 * and feeds each pass's sums into the next through doBilateralPass. When the points are used up,
 * the sums are divided by their weight and converted back with the source as second input. The two
 * ROI methods are chosen by selector for each pass and get that pass's points as user info.
 */
#include "filters/processing/sample_area/jx_bilateral_convolution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/sample_area/lab_kernels.h"
#include "filters/processing/sample_area/pass_kernels.h"
#include "filters/processing/sample_area/pass_support.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXBilateralConvolution, JXSampleAreaOperation, [](MRClass* cls) {
  MRAddIvar<&JXBilateralConvolution::inputWeights>(cls, "inputWeights", "@\"MRArray\"");
  MRAddIvar<&JXBilateralConvolution::inputEdgeDetail>(cls, "inputEdgeDetail", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBilateralConvolution::outputImage>());
  cls->addMethod(MR_SELECTOR("bilateralInitROI:destRect:userInfo:"),
                 MRImplementation<&JXBilateralConvolution::bilateralInitROI>());
  // The selector strings registered here must match those doBilateralPass hands to applyPass.
  cls->addMethod(MR_SELECTOR("bilateralAddROI:destRect:userInfo:"),
                 MRImplementation<&JXBilateralConvolution::bilateralAddROI>());
})

namespace {

// The accumulated (sum w*L, sum w*a, sum w*b, sum w) divided through: the
// filtered Lab colour. No weight (only clear samples) gives black, which
// the source's alpha of 0 then clears.
const char kFinalize[] =
    "kernel vec4 bilateralFinalize(sampler sums) {\n"
    "  vec4 s = sample(sums, samplerCoord(sums));\n"
    "  return s.a > 0.0 ? vec4(s.rgb / s.a, 1.0) : vec4(0.0);\n"
    "}\n";

std::atomic<JXKernel*> finalizeSlot{nullptr};

// Applies a step that needs neither user info nor a region selector, keeping its result in float
// because a later step still computes with it.
Ref<JXImage> wholeImage(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                        JXFilterShape* domain) {
  return sample_area::applyPass(filter, kernel, arguments, domain, nullptr, MRSelector(), sample_area::Sums::kFloat);
}

}  // namespace

// A detail of 1.5 gives 10^-1.5, about 0.032, and 3 gives 1. A larger detail means a steeper
// slope, so differing colours count for less.
float JXBilateralConvolution::slopeForEdgeDetail(const MRNumber* edgeDetail) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(filter_support::floatOf(edgeDetail)) - 3.0));
}

MRObject* JXBilateralConvolution::outputImage() {
  const size_t n = static_cast<size_t>(samplesPerPass());
  const size_t count = inputPoints ? inputPoints->count() : 0;
  const size_t weights = inputWeights ? inputWeights->count() : 0;
  if (weights != count || weights == 0 || !inputImage) return nullptr;
  if (!validPoints(inputPoints.get(), n * kMaxPasses) || !sample_area::finiteWeights(inputWeights.get())) return nullptr;
  // Faulty lists have already given null; a non-finite number input instead hands back the source
  // unchanged.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<MRNumber> slope = MRNumber::numberWithFloat(slopeForEdgeDetail(inputEdgeDetail.get()));

  Ref<JXSampler> source = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  if (!source) return nullptr;
  Ref<JXImage> lab = wholeImage(this, sample_area::rgbToLabKernel(), {source.get()}, source->definition().get());
  Ref<JXSampler> labSampler = sample_area::samplerWithMode(lab.get(), kJXSamplerFilterNearest);
  if (!labSampler) return nullptr;

  Ref<JXImage> current;
  // Twenty points run as passes of 9, 9 and 2. The first has no sums and so starts the
  // accumulation; each later one adds to the image before it.
  for (size_t i = 0; i < count; i += n) {
    Ref<JXSampler> sums = i == 0 ? nullptr : sample_area::samplerWithMode(current.get(), kJXSamplerFilterNearest);
    // Stopping here keeps a failed pass from yielding a result that lacks the earlier points.
    if (i > 0 && !sums) return nullptr;
    const size_t k = std::min(count - i, n);
    Ref<MRArray> points = passPoints(inputPoints.get(), i, k);
    Ref<MRArray> w = sample_area::slice(inputWeights.get(), i, k);
    current = doBilateralPass(labSampler.get(), points.get(), w.get(), sums.get(), slope.get());
  }
  Ref<JXSampler> accumulated = sample_area::samplerWithMode(current.get(), kJXSamplerFilterNearest);
  if (!accumulated) return nullptr;
  Ref<JXImage> finalized = wholeImage(this, JXFilterKernelFromSource(kFinalize, &finalizeSlot), {accumulated.get()},
                                      accumulated->definition().get());
  Ref<JXSampler> filtered = sample_area::samplerWithMode(finalized.get(), kJXSamplerFilterNearest);
  if (!filtered) return nullptr;
  Ref<JXFilterShape> domain = filtered->definition()->unionWith(source->definition().get());
  // Only this last step returns to the source's format; the sums and Lab images before it stay in
  // float.
  Ref<JXImage> out = sample_area::applyPass(this, sample_area::labToRgbKernel(), {filtered.get(), source.get()},
                                            domain.get(), nullptr, MRSelector(), sample_area::Sums::kSourceFormat);
  return filter_support::autoreleased(out);
}

// The domain is where the pass reads the Lab image, its extent shifted by
// every negated point (as the morphology passes take it), united with the
// sums' domain.
Ref<JXImage> JXBilateralConvolution::doBilateralPass(JXSampler* lab, const MRArray* points, const MRArray* weights,
                                                     JXSampler* sums, MRNumber* slope) {
  const size_t k = points ? points->count() : 0;
  if (!lab || !slope || k == 0 || k > sample_area::kMaxPassPoints || !weights || weights->count() != k) return nullptr;
  // A destination x reads x + px, so a point (3, 0) over a Lab extent of x from 0 to 100
  // contributes destinations from -3 to 97.
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(enlargedDODBounds(lab->definition()->extent(), points));
  const bool add = sums != nullptr;
  if (add) domain = domain->unionWith(sums->definition().get());
  JXKernel* kernel = sample_area::passKernel(
      add ? sample_area::PassFamily::kBilateralAdd : sample_area::PassFamily::kBilateralInit, static_cast<int32_t>(k));
  // The order is fixed: Lab image, sums if there are any, slope, points, weights. It makes the Lab
  // image sampler 0 and the sums sampler 1, which bilateralAddROI relies on.
  std::vector<MRObject*> arguments{lab};
  if (add) arguments.push_back(sums);
  arguments.push_back(slope);
  for (size_t i = 0; i < k; i++) arguments.push_back(points->objectAtIndex(i));
  // The argument list holds bare pointers, so groups owns the packed weight vectors and has to
  // live until applyPass returns.
  std::vector<Ref<JXVector>> groups;
  if (!sample_area::appendPackedWeights(weights, &arguments, &groups)) return nullptr;
  return sample_area::applyPass(this, kernel, arguments, domain.get(), const_cast<MRArray*>(points),
                                add ? MR_SELECTOR("bilateralAddROI:destRect:userInfo:")
                                    : MR_SELECTOR("bilateralInitROI:destRect:userInfo:"),
                                sample_area::Sums::kFloat);
}

// The source is read at the destination shifted by every point and at the
// destination itself (the colour the samples are compared with).
DXRect JXBilateralConvolution::bilateralInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  const auto* points = dynamic_cast<const MRArray*>(userInfo);
  // The union with destRect matters when all points lie to one side: for x from 0 to 10 and points
  // (4, 0) and (6, 0) the shifted reads cover 4 to 16, but the centre colour needs 0 to 10 too.
  return points && points->count() > 0 ? DXRectUnion(enlargedBounds(destRect, points), destRect) : destRect;
}

// The sums hold the running total for the same pixel, so they are read without any shift.
DXRect JXBilateralConvolution::bilateralAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  return samplerIndex == 0 ? bilateralInitROI(samplerIndex, destRect, userInfo) : destRect;
}
