/*
 * Computes a weighted sum of the source at a list of offsets, split into passes that add to a
 * running float image. outputImage checks that points and weights pair up, cuts both lists into
 * equal slices and calls doConvolutionPass with the previous result as sums. Each pass samples the
 * original source again, not the previous result, and names the ROI method that matches its
 * inputs.
 */
#include "filters/processing/sample_area/jx_convolution.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/pass_kernels.h"
#include "filters/processing/sample_area/pass_support.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXConvolution, JXSampleAreaOperation, [](MRClass* cls) {
  MRAddIvar<&JXConvolution::inputWeights>(cls, "inputWeights", "@\"MRArray\"");
  MRAddIvar<&JXConvolution::inputLinearFilterModeEnabled>(cls, "inputLinearFilterModeEnabled", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXConvolution::outputImage>());
  cls->addMethod(MR_SELECTOR("convolutionInitROI:destRect:userInfo:"),
                 MRImplementation<&JXConvolution::convolutionInitROI>());
  cls->addMethod(MR_SELECTOR("convolutionAddROI:destRect:userInfo:"),
                 MRImplementation<&JXConvolution::convolutionAddROI>());
})

MRObject* JXConvolution::outputImage() {
  const size_t n = static_cast<size_t>(samplesPerPass());
  const size_t count = inputPoints ? inputPoints->count() : 0;
  const size_t weights = inputWeights ? inputWeights->count() : 0;
  if (weights != count || weights == 0 || !inputImage) return nullptr;
  if (!validPoints(inputPoints.get(), n * kMaxPasses) || !sample_area::finiteWeights(inputWeights.get())) return nullptr;
  // The mode applies to the source only, where points may fall between pixels. The running sums
  // are read with nearest so that no neighbouring totals are blended in.
  const char* mode = inputLinearFilterModeEnabled && inputLinearFilterModeEnabled->boolValue()
                         ? kJXSamplerFilterLinear
                         : kJXSamplerFilterNearest;
  Ref<JXImage> current;
  // Points and weights are sliced with the same i and k, which keeps each weight with its point;
  // the last slice may be shorter.
  for (size_t i = 0; i < count; i += n) {
    Ref<JXSampler> sums = i == 0 ? nullptr : sample_area::samplerWithMode(current.get(), kJXSamplerFilterNearest);
    if (i > 0 && !sums) return nullptr;
    const size_t k = std::min(count - i, n);
    Ref<MRArray> points = passPoints(inputPoints.get(), i, k);
    Ref<MRArray> w = sample_area::slice(inputWeights.get(), i, k);
    current = doConvolutionPass(points.get(), w.get(), sums.get(), mode);
  }
  // The sum is returned without dividing by the total weight, so the caller's weights set the
  // overall brightness.
  return filter_support::autoreleased(current);
}

Ref<JXImage> JXConvolution::doConvolutionPass(const MRArray* points, const MRArray* weights, JXSampler* sums,
                                              const char* filterMode) {
  Ref<JXSampler> source = sample_area::samplerWithMode(inputImage.get(), filterMode);
  const size_t k = points ? points->count() : 0;
  // The kernel is chosen by the exact point count, so a pass needs at least one point, no more
  // than the limit, and as many weights.
  if (!source || k == 0 || k > sample_area::kMaxPassPoints || !weights || weights->count() != k) return nullptr;
  Ref<JXFilterShape> domain =
      JXFilterShape::shapeWithRect(enlargedDODBounds(source->definition()->extent(), points));
  const bool add = sums != nullptr;
  if (add) domain = domain->unionWith(sums->definition().get());
  JXKernel* kernel = sample_area::passKernel(
      add ? sample_area::PassFamily::kConvolutionAdd : sample_area::PassFamily::kConvolutionInit,
      static_cast<int32_t>(k));

  // Source first and sums second gives them sampler indices 0 and 1, the numbering
  // convolutionAddROI depends on.
  std::vector<MRObject*> arguments{source.get()};
  if (add) arguments.push_back(sums);
  for (size_t i = 0; i < k; i++) arguments.push_back(points->objectAtIndex(i));
  // Weights in groups of four as vectors; a last single weight is passed
  // as the number itself.
  std::vector<Ref<JXVector>> groups;
  if (!sample_area::appendPackedWeights(weights, &arguments, &groups)) return nullptr;
  // The points travel as user info so that the ROI method can work out the area read; it only
  // reads them, despite the const_cast.
  return sample_area::applyPass(this, kernel, arguments, domain.get(), const_cast<MRArray*>(points),
                                add ? MR_SELECTOR("convolutionAddROI:destRect:userInfo:")
                                    : MR_SELECTOR("convolutionInitROI:destRect:userInfo:"),
                                sample_area::Sums::kFloat);
}

DXRect JXConvolution::convolutionInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  const auto* points = dynamic_cast<const MRArray*>(userInfo);
  // Unlike the bilateral ROI, the destination itself is not added, since no centre colour is
  // compared here.
  return points && points->count() > 0 ? enlargedROIBounds(destRect, points) : destRect;
}

DXRect JXConvolution::convolutionAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  // The sums are needed just at the destination pixel, as they already hold that pixel's partial
  // total.
  return samplerIndex == 0 ? convolutionInitROI(samplerIndex, destRect, userInfo) : destRect;
}
