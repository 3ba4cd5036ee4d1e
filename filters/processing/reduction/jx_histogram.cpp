/*
 * Measures an image's tone distribution on the CPU, in two steps. outputImage checks the inputs
 * and returns a promise of known size without counting anything; forcePromise later takes the
 * rendering context from its invocation and does the work. Both filters count through
 * JXComputeHistogramFromImage, which shrinks the image, has its whole pixels counted and lets
 * scaleCounts turn the counts into 16-bit values. JXHistogram wraps that buffer as its image,
 * while JXAutoBlackPointWhitePoint sums it into a cumulative distribution and looks up its three
 * points there. The width promised has to agree with the width of the image made later.
 */
#include "filters/processing/reduction/jx_histogram.h"

#include <algorithm>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/reduction/histogram_counting.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/array_utils.h"
#include "image/api/filters/jx_promise.h"
#include "image/api/jx_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXHistogram, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHistogram::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHistogram::inputBuckets>(cls, "inputBuckets", "@\"MRNumber\"");
  MRAddIvar<&JXHistogram::inputQuality>(cls, "inputQuality", "@\"MRNumber\"");
  MRAddIvar<&JXHistogram::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXHistogram::inputRangeMin>(cls, "inputRangeMin", "@\"MRNumber\"");
  MRAddIvar<&JXHistogram::inputRangeMax>(cls, "inputRangeMax", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHistogram::outputImage>());
  cls->addMethod(MR_SELECTOR("forcePromise:"), MRImplementation<&JXHistogram::forcePromise>());
})
MR_DEFINE_CLASS(JXAutoBlackPointWhitePoint, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAutoBlackPointWhitePoint::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAutoBlackPointWhitePoint::inputQuality>(cls, "inputQuality", "@\"MRNumber\"");
  MRAddIvar<&JXAutoBlackPointWhitePoint::inputBlackPoint>(cls, "inputBlackPoint", "@\"MRNumber\"");
  MRAddIvar<&JXAutoBlackPointWhitePoint::inputGrayPoint>(cls, "inputGrayPoint", "@\"MRNumber\"");
  MRAddIvar<&JXAutoBlackPointWhitePoint::inputWhitePoint>(cls, "inputWhitePoint", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAutoBlackPointWhitePoint::outputImage>());
  cls->addMethod(MR_SELECTOR("forcePromise:"), MRImplementation<&JXAutoBlackPointWhitePoint::forcePromise>());
})

namespace {

// With hasMin false the min argument is ignored and no minimum is listed; the range ends use this
// because they may be negative.
Ref<MRDictionary> scalar(double value, double min, double sliderMin, double sliderMax, bool hasMin = true) {
  if (!hasMin)
    return filter_support::numberAttributes(
        kJXAttributeTypeScalar,
        {{kJXAttributeDefault, value}, {kJXAttributeSliderMin, sliderMin}, {kJXAttributeSliderMax, sliderMax}});
  return filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, value},
                                                                   {kJXAttributeMin, min},
                                                                   {kJXAttributeSliderMin, sliderMin},
                                                                   {kJXAttributeSliderMax, sliderMax}});
}

// A promise over (0, 0, width, 1) for the filter.
MRObject* promiseOf(const JXFilter* filter, double width) {
  Ref<MRArray> domain = JX_arrayWithRect(DXRectMake(0, 0, width, 1));
  Ref<JXPromise> promise = JXPromise::promise_keysAndValues(filter, {{S("definition").get(), domain.get()}});
  return filter_support::autoreleased(Ref<JXImage>(promise.get()));
}

// Scaled counts into p (n RGBA_16 pixels). Fixed (s > 0): the share of the
// pixels times 65535.999 / s. Automatic over all channels (-1 < s <= 0) or
// per channel (s <= -1): s is the tallest interior bin's share (bins 1 to
// n - 2), so that bin reads 65535. An automatic scale without any count in
// those bins writes 65535 for a bin that holds pixels and 0 for an empty one.
void scaleCounts(const reduction::ChannelCounts& counts, double s, uint16_t* p) {
  const uint32_t n = counts.n;
  const double P = counts.pixels;
  // The largest count in the interior bins of the given channels. With n of 1 or 2 there is no
  // interior bin, so it returns 0 and the callers fall back to presence.
  auto tallest = [&](uint32_t first, uint32_t last) {  // channels first to last
    float m = 0;
    for (uint32_t c = first; c <= last; c++)
      for (uint32_t i = 1; i + 1 < n; i++) m = std::max(m, static_cast<float>(counts.at(c, i)));
    return m;
  };
  auto write = [&](uint32_t c, auto value) {
    for (uint32_t i = 0; i < n; i++) p[i * 4 + c] = value(static_cast<double>(counts.at(c, i)));
  };
  auto presence = [](double count) { return count > 0 ? uint16_t{65535} : uint16_t{0}; };
  if (s > 0 || (s > -1 && tallest(0, 3) > 0)) {
    const double share = s > 0 ? s : static_cast<double>(tallest(0, 3)) / P;
    // With s = 1 and 1000 pixels, a count of 250 becomes about 16384. In automatic mode with a
    // tallest interior count of 200, share is 0.2 and a count of 100 becomes about 32768. The two
    // end bins had no part in the choice, so one holding 500 exceeds the range and relies on
    // clampedCount.
    const double k = 65535.999 / P / share;
    for (uint32_t c = 0; c < 4; c++) write(c, [&](double count) { return reduction::clampedCount(count * k); });
  } else if (s > -1) {
    for (uint32_t c = 0; c < 4; c++) write(c, presence);
  } else {
    for (uint32_t c = 0; c < 4; c++) {
      const float m = tallest(c, c);
      if (!(m > 0)) {
        write(c, presence);
        continue;
      }
      const float share = static_cast<float>(static_cast<double>(m) / P);
      // This branch rounds to single precision at each stage, unlike the double arithmetic of the
      // shared scale, so changing the types can shift results by a unit.
      const float k = static_cast<float>((65535.999 / P) / static_cast<double>(share));
      write(c, [&](double count) {
        return reduction::clampedCount(static_cast<double>(static_cast<float>(count) * k));
      });
    }
  }
}

}  // namespace

Ref<MRMutableData> JXComputeHistogramFromImage(JXContext* context, JXImage* image, int64_t n, float quality,
                                               float scale, float lo, float hi) {
  if (image == nullptr || DXRectIsInfinite(image->extent()) || n < 1) return nullptr;
  // Written as !(lo < hi) so that equal bounds, which would leave bins of no width, are refused
  // too. The upper limit on n is left to countArea.
  if (!std::isfinite(quality) || !std::isfinite(scale) || !std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
    return nullptr;
  const double q = quality;
  Ref<JXImage> shrunk = image->imageByApplyingTransform(DXAffineTransformMakeScale(q, q));
  if (!shrunk) return nullptr;
  const DXRect e = shrunk->extent();
  if (DXRectIsNull(e) || DXRectIsInfinite(e)) return nullptr;
  // The whole pixels inside the extent.
  const double x0 = std::ceil(DXRectGetMinX(e)), y0 = std::ceil(DXRectGetMinY(e));
  // Pixels partly covered at the edges are left out. A 10 x 10 image at the origin with quality
  // 0.25 shrinks to 2.5 x 2.5, and 2 x 2 pixels are counted; a 3 x 3 one shrinks to 0.75 and
  // leaves a width of 0.
  const double width = std::floor(DXRectGetMaxX(e)) - x0, height = std::floor(DXRectGetMaxY(e)) - y0;
  reduction::ChannelCounts counts;
  if (!reduction::countArea("JXHistogram", context, shrunk.get(), x0, y0, width, height, n, lo, hi, &counts))
    return nullptr;
  Ref<MRMutableData> data = MRMutableData::dataWithLength(size_t(counts.n) * 8);
  if (!data) return nullptr;
  // Whichever scale applies, all four channels of each bin are written, so the buffer's initial
  // contents do not matter.
  scaleCounts(counts, scale, static_cast<uint16_t*>(data->mutableBytes()));
  return data;
}

Ref<MRDictionary> JXHistogram::customAttributes() const {
  // A quality of 0.25 counts about a sixteenth of the pixels. The default scale of 0 selects the
  // automatic scale shared by all channels; the per-channel one, at -1 and below, lies outside the
  // range listed here.
  Ref<MRDictionary> buckets = scalar(64, 1, 10, 1000), quality = scalar(0.25, 0.001, 0.001, 1),
                    scale = scalar(0, 0, 0, 1), rangeMin = scalar(0, 0, -1, 10, false),
                    rangeMax = scalar(1, 0, -1, 10, false);
  return MRDictionary::dictionaryWithPairs({{S("inputBuckets").get(), buckets.get()},
                                            {S("inputQuality").get(), quality.get()},
                                            {S("inputScale").get(), scale.get()},
                                            {S("inputRangeMin").get(), rangeMin.get()},
                                            {S("inputRangeMax").get(), rangeMax.get()}});
}

MRObject* JXHistogram::outputImage() {
  if (filter_support::hasNonFiniteNumber(this) || !inputImage) return nullptr;
  return promiseOf(this, static_cast<double>(filter_support::floatOf(inputBuckets.get())));
}

MRObject* JXHistogram::forcePromise(MRObject* invocation) {
  // A bucket number too large for the integer type would make a plain cast undefined, hence the
  // helper. The cast to uint32_t at the end relies on the histogram having been refused for n
  // below 1.
  const int64_t n = filter_support::saturatingInt32(filter_support::floatOf(inputBuckets.get()));
  Ref<MRMutableData> data = JXComputeHistogramFromImage(
      reduction::renderingContext(invocation), inputImage.get(), n, filter_support::floatOf(inputQuality.get()),
      filter_support::floatOf(inputScale.get()), filter_support::floatOf(inputRangeMin.get()),
      filter_support::floatOf(inputRangeMax.get()));
  if (!data) return nullptr;
  return filter_support::autoreleased(reduction::histogramImage(data.get(), static_cast<uint32_t>(n)));
}

Ref<MRDictionary> JXAutoBlackPointWhitePoint::customAttributes() const {
  Ref<MRDictionary> quality = scalar(0.25, 0.001, 0.001, 1), black = scalar(0.01, 0, 0, 1),
                    gray = scalar(0.5, 0, 0, 1), white = scalar(0.99, 0, 0, 1);
  return MRDictionary::dictionaryWithPairs({{S("inputQuality").get(), quality.get()},
                                            {S("inputBlackPoint").get(), black.get()},
                                            {S("inputGrayPoint").get(), gray.get()},
                                            {S("inputWhitePoint").get(), white.get()}});
}

MRObject* JXAutoBlackPointWhitePoint::outputImage() {
  if (filter_support::hasNonFiniteNumber(this) || !inputImage) return nullptr;
  return promiseOf(this, 3);
}

MRObject* JXAutoBlackPointWhitePoint::forcePromise(MRObject* invocation) {
  // The fixed scale of 1 makes each bin its plain share of the pixels, so the bins can be added
  // up. An automatic scale could cut the end bins at 65535 and distort the sums.
  Ref<MRMutableData> histogram = JXComputeHistogramFromImage(reduction::renderingContext(invocation), inputImage.get(),
                                                             256, filter_support::floatOf(inputQuality.get()), 1.0f,
                                                             0.0f, 1.0f);
  if (!histogram) return nullptr;
  auto* bins = static_cast<uint16_t*>(histogram->mutableBytes());
  // Cumulative sums of red, green and blue, cut at 65535.
  uint32_t total[3] = {0, 0, 0};
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) {
      // The bins are overwritten with their running sums, and total ends as the last sum, the
      // divisor used below. Alpha is left as counted and is not read again.
      total[c] = std::min<uint32_t>(total[c] + bins[i * 4 + c], 65535);
      bins[i * 4 + c] = static_cast<uint16_t>(total[c]);
    }
  float targets[3] = {filter_support::floatOf(inputBlackPoint.get()), filter_support::floatOf(inputGrayPoint.get()),
                      filter_support::floatOf(inputWhitePoint.get())};
  // The search needs a target above the sum before a bin, so a white point of 0 would match no bin
  // and stay at its starting value of 1; 0.0001 finds the first filled bin instead. A black point
  // of 1 would land on the far edge of the last filled bin.
  if (targets[0] == 1.0f) targets[0] = 0.9999f;
  if (targets[2] == 0.0f) targets[2] = 0.0001f;
  // These values stay where no bin matches: a black or grey target of 0 or less gives 0, and a
  // target above 1 gives 0 for black and grey and 1 for white.
  float result[3][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};  // [target][channel]
  float previous[3] = {0, 0, 0};
  for (int i = 0; i < 256; i++) {
    for (int c = 0; c < 3; c++) {
      // Dividing by the channel's own total makes the last value exactly 1, whatever rounding cost
      // the bins. A total of 0 gives NaN, which fails the comparisons below and leaves the
      // starting values.
      const float v = static_cast<float>(bins[i * 4 + c]) / static_cast<float>(total[c]);
      const float u = previous[c];
      // The sums do not fall, so at most one bin has u below the target and v at or above it, and
      // v - u is then above 0. The point is interpolated inside that bin, whose width is 1/256:
      // for bin 99 with u = 0.4, v = 0.6 and a target of 0.5, it is 99.5 / 256, about 0.389.
      for (int t = 0; t < 3; t++)
        if (targets[t] > u && v >= targets[t])
          result[t][c] = (static_cast<float>(i) + (targets[t] - u) / (v - u)) * 0.00390625f;
      previous[c] = v;
    }
  }
  // Three pixels of four 16-bit components.
  Ref<MRMutableData> data = MRMutableData::dataWithLength(24);
  if (!data) return nullptr;
  auto* p = static_cast<uint16_t*>(data->mutableBytes());
  for (int t = 0; t < 3; t++) {
    for (int c = 0; c < 3; c++) p[t * 4 + c] = reduction::clampedCount(static_cast<double>(result[t][c]) * 65535.0);
    p[t * 4 + 3] = 65535;
  }
  return filter_support::autoreleased(reduction::histogramImage(data.get(), 3));
}
