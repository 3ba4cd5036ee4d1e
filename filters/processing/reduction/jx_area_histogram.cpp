/*
 * Makes a four-channel histogram of an image area as a one-row image, counted on the CPU.
 * JXAreaHistogram checks its inputs and hands them by name to a JXPartialAreaHistogram, whose
 * outputImage only wraps the filter in a promise of the right size. The counting waits until the
 * promise is forced: forcePromise then takes the rendering context from the invocation, has
 * countArea fill the bins and scales them to 16 bits.
 */
#include "filters/processing/reduction/jx_area_histogram.h"

#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/reduction/histogram_counting.h"
#include "filters/processing/reduction/reduction_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/array_utils.h"
#include "image/api/filters/jx_promise.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXAreaHistogram, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAreaHistogram::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAreaHistogram::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXAreaHistogram::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXAreaHistogram::inputCount>(cls, "inputCount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAreaHistogram::outputImage>());
})
MR_DEFINE_CLASS(JXPartialAreaHistogram, JXFilter, [](MRClass* cls) {
  // JXAreaHistogram sets these inputs by key, so the names must match the strings it passes.
  MRAddIvar<&JXPartialAreaHistogram::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPartialAreaHistogram::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXPartialAreaHistogram::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXPartialAreaHistogram::inputCount>(cls, "inputCount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPartialAreaHistogram::outputImage>());
  cls->addMethod(MR_SELECTOR("forcePromise:"), MRImplementation<&JXPartialAreaHistogram::forcePromise>());
})

Ref<MRDictionary> JXAreaHistogram::customAttributes() const {
  // Neither input has a hard maximum here. A scale above 1 makes large bins saturate, and a count
  // above kMaxHistogramBins is turned down by countArea.
  Ref<MRDictionary> scale = filter_support::numberAttributes(
      kJXAttributeTypeScalar,
      {{kJXAttributeDefault, 1}, {kJXAttributeMin, 0}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 1}});
  Ref<MRDictionary> count = filter_support::numberAttributes(
      kJXAttributeTypeScalar,
      {{kJXAttributeDefault, 64}, {kJXAttributeMin, 1}, {kJXAttributeSliderMin, 10}, {kJXAttributeSliderMax, 1000}});
  return MRDictionary::dictionaryWithPairs({{S("inputScale").get(), scale.get()}, {S("inputCount").get(), count.get()}});
}

MRObject* JXAreaHistogram::outputImage() {
  // A histogram of an area or a count without meaning is none.
  if (filter_support::hasNonFiniteNumber(this) || !inputImage) return nullptr;
  JXPartialAreaHistogram::classRecord();  // known by name from here on
  Ref<JXFilter> partial = JXFilter::filterWithName_keysAndValues(
      S("JXPartialAreaHistogram").get(),
      {S("inputImage").get(), inputImage.get(), S("inputCount").get(), inputCount.get(), S("inputScale").get(),
       inputScale.get(), S("inputExtent").get(), inputExtent.get(), nullptr});
  if (!partial) return nullptr;
  // Read by key, so the call goes through the registered outputImage selector rather than a C++
  // call.
  Ref<MRObject> out = partial->valueForKey(S("outputImage").get());
  return out ? out.leak()->autorelease() : nullptr;
}

MRObject* JXPartialAreaHistogram::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const double count = static_cast<double>(filter_support::floatOf(inputCount.get()));
  // One pixel per bin, in a single row.
  Ref<MRArray> domain = JX_arrayWithRect(DXRectMake(0, 0, count, 1));
  Ref<JXPromise> promise = JXPromise::promise_keysAndValues(this, {{S("definition").get(), domain.get()}});
  return filter_support::autoreleased(Ref<JXImage>(promise.get()));
}

MRObject* JXPartialAreaHistogram::forcePromise(MRObject* invocation) {
  const reduction::Area a = reduction::areaOf(inputExtent.get());
  const int64_t n = filter_support::saturatingInt32(filter_support::floatOf(inputCount.get()));
  const double scale = static_cast<double>(filter_support::floatOf(inputScale.get()));
  // Returns before countArea, which would log a line for such a count.
  if (n < 1) return nullptr;
  // The integral rectangle that encloses the extent.
  const float x0 = std::floor(static_cast<float>(a.x)), y0 = std::floor(static_cast<float>(a.y));
  // Pixels the extent only partly covers count whole: x = 0.5 with width 10 gives columns 0 to 11,
  // so 11 of them.
  const float x1 = std::ceil(static_cast<float>(a.x + a.width)), y1 = std::ceil(static_cast<float>(a.y + a.height));
  const double width = static_cast<double>(x1) - static_cast<double>(x0);
  const double height = static_cast<double>(y1) - static_cast<double>(y0);
  reduction::ChannelCounts counts;
  if (!reduction::countArea("JXPartialAreaHistogram", reduction::renderingContext(invocation), inputImage.get(), x0,
                            y0, width, height, n, 0.0f, 1.0f, &counts))
    return nullptr;
  // Eight bytes per bin: four channels of 16 bits.
  Ref<MRMutableData> data = MRMutableData::dataWithLength(size_t(counts.n) * 8);
  if (!data) return nullptr;
  auto* p = static_cast<uint16_t*>(data->mutableBytes());
  // The fraction .999 keeps rounding from pulling a full bin down to 65534 when clampedCount
  // truncates. At scale 1, 11 of 44 pixels give 16383.99975, stored as 16383. The divisor is not
  // zero, since countArea fails for an empty area.
  const double k = 65535.999 / counts.pixels * scale;
  // Turns the channel-major counts into interleaved pixels: bin 2 of green moves from counts[n +
  // 2] to p[9].
  for (uint32_t i = 0; i < counts.n; i++)
    for (uint32_t c = 0; c < 4; c++)
      p[i * 4 + c] = reduction::clampedCount(static_cast<double>(counts.at(c, i)) * k);
  return filter_support::autoreleased(reduction::histogramImage(data.get(), counts.n));
}
