/*
 * Averages an image over a square box in two sweeps, rows first and then columns over the row
 * result. outputImage rounds the radius to a box width n and picks a path by its parity; both
 * paths cut the width into short runs and call pass for each, feeding the partial sum back in as a
 * sampler for the next run. pass chooses the kernel, works out the domain and packs offsets, count
 * and axis into an array, which boxInitROI and boxAddROI unpack to tell which input a destination
 * rectangle needs. The runs of one direction depend on each other's results, so their order is
 * fixed.
 */
#include "filters/processing/blur/jx_box_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "filters/filter_support.h"
#include "filters/processing/blur/box_pass_kernels.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXBoxBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXBoxBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXBoxBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBoxBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("outputImageEnhanced"), MRImplementation<&JXBoxBlur::outputImageEnhanced>());
  cls->addMethod(MR_SELECTOR("outputImageOriginal"), MRImplementation<&JXBoxBlur::outputImageOriginal>());
  // pass names these two selectors when it calls applyPass, so the strings here and there have to
  // stay identical.
  cls->addMethod(MR_SELECTOR("boxInitROI:destRect:userInfo:"), MRImplementation<&JXBoxBlur::boxInitROI>());
  cls->addMethod(MR_SELECTOR("boxAddROI:destRect:userInfo:"), MRImplementation<&JXBoxBlur::boxAddROI>());
})

namespace {

std::atomic<bool> radiusLogged{false};

using box_blur::BoxFamily;

// The Init family of a direction; its Add family follows it.
constexpr int32_t kPlainHorizontal = static_cast<int32_t>(BoxFamily::kHorizontalInit);
constexpr int32_t kPlainVertical = static_cast<int32_t>(BoxFamily::kVerticalInit);
constexpr int32_t kFastHorizontal = static_cast<int32_t>(BoxFamily::kFastHorizontalInit);
constexpr int32_t kFastVertical = static_cast<int32_t>(BoxFamily::kFastVerticalInit);

}  // namespace

Ref<MRDictionary> JXBoxBlur::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                                                                            {kJXAttributeMin, 1},
                                                                                            {kJXAttributeSliderMin, 1},
                                                                                            {kJXAttributeSliderMax, 100}})
                                    .get()}});
}

int32_t JXBoxBlur::boxWidth() const {
  float radius = filter_support::floatOf(inputRadius.get());
  radius = sample_area::clampRadius(radius, kRadiusLimit, "JXBoxBlur", &radiusLogged);
  // The half is added in double: a float just below 0.5 plus 0.5f would round up to 1, while here
  // it stays below and floors to 0. A radius of 10 gives 10 and 2.5 gives 3.
  return filter_support::saturatingInt32(std::floor(static_cast<double>(radius) + 0.5));
}

MRObject* JXBoxBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const int32_t n = boxWidth();
  // A negative odd n also has its low bit set and goes to enhancedPath, which returns the input
  // for it just as originalPath does for an even one.
  return (n & 1) ? enhancedPath(n) : originalPath(n);
}

MRObject* JXBoxBlur::outputImageEnhanced() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // An even n loses a pixel here, because enhancedPath builds a symmetric box of 2h + 1: n = 10
  // gives h = 4 and a width of 9.
  return enhancedPath(boxWidth());
}

MRObject* JXBoxBlur::outputImageOriginal() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  return originalPath(boxWidth());
}

// Identity: n <= 1 (a nil, zero or negative radius among them).
MRObject* JXBoxBlur::originalPath(int32_t n) {
  if (n <= 1 || !inputImage) return filter_support::autoreleased(inputImage);
  // An even box cannot be centred on a pixel, so the extra pixel falls on the negative side. For n
  // = 10 the runs are 9 pixels from -5 and 1 pixel from 4, covering offsets -5 to 4.
  const float start = static_cast<float>(-(n / 2));
  // Each direction divides by n once, so the two together weigh every pixel by 1/n².
  const float factor = 1.0f / static_cast<float>(n);
  Ref<JXSampler> s = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  Ref<JXImage> result;
  for (int32_t family : {kPlainHorizontal, kPlainVertical}) {
    // Declared inside the direction loop so that the column sweep starts from no sums; the row
    // total enters it as the image instead.
    Ref<JXSampler> sums;
    float offset = start;
    for (int32_t done = 0; done < n; done += 9, offset += 9.0f) {
      result = pass(family, s.get(), offset, std::min(n - done, 9), factor, sums.get(), family == kPlainHorizontal);
      if (!result) return nullptr;
      sums = sample_area::samplerWithMode(result.get(), kJXSamplerFilterNearest);
    }
    s = sample_area::samplerWithMode(result.get(), kJXSamplerFilterNearest);
  }
  return filter_support::autoreleased(result);
}

// Identity: h = (n - 1) / 2 below 1, a box of one pixel or a rounded
// radius below 1.
MRObject* JXBoxBlur::enhancedPath(int32_t n) {
  const int32_t h = (n - 1) / 2;
  if (h < 1 || !inputImage) return filter_support::autoreleased(inputImage);
  // The box runs from -h to h, so c is odd. For n = 21, h is 10 and the runs are 18 pixels from
  // -10 and 3 from 8.
  const int32_t c = 2 * h + 1;
  const float factor = 1.0f / static_cast<float>(c);
  Ref<JXSampler> s = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterLinear);
  Ref<JXImage> result;
  for (int32_t family : {kFastHorizontal, kFastVertical}) {
    Ref<JXSampler> sums;
    float offset = static_cast<float>(-h);
    for (int32_t done = 0; done < c; done += 18, offset += 18.0f) {
      result = pass(family, s.get(), offset, std::min(c - done, 18), factor, sums.get(), family == kFastHorizontal);
      if (!result) return nullptr;
      // The sums are read back at their own pixel, hence nearest sampling, while the image itself
      // needs the linear sampler that lets one sample cover two pixels.
      sums = sample_area::samplerWithMode(result.get(), kJXSamplerFilterNearest);
    }
    s = sample_area::samplerWithMode(result.get(), kJXSamplerFilterLinear);
  }
  return filter_support::autoreleased(result);
}

Ref<JXImage> JXBoxBlur::doHorizontalBoxPass(JXSampler* image, float offset, int32_t count, float factor,
                                            JXSampler* sums) {
  // The family and the axis flag are given separately in these four wrappers and must agree: the
  // family selects the kernel, the flag steers the domain and the region.
  return pass(kPlainHorizontal, image, offset, count, factor, sums, true);
}
Ref<JXImage> JXBoxBlur::doVerticalBoxPass(JXSampler* image, float offset, int32_t count, float factor,
                                          JXSampler* sums) {
  return pass(kPlainVertical, image, offset, count, factor, sums, false);
}
Ref<JXImage> JXBoxBlur::doFastHorizontalBoxPass(JXSampler* image, float offset, int32_t count, float factor,
                                                JXSampler* sums) {
  return pass(kFastHorizontal, image, offset, count, factor, sums, true);
}
Ref<JXImage> JXBoxBlur::doFastVerticalBoxPass(JXSampler* image, float offset, int32_t count, float factor,
                                              JXSampler* sums) {
  return pass(kFastVertical, image, offset, count, factor, sums, false);
}

Ref<JXImage> JXBoxBlur::pass(int32_t family, JXSampler* image, float offset, int32_t count, float factor,
                             JXSampler* sums, bool horizontal) {
  // Relies on each Add family being numbered one above its Init family.
  const auto which = static_cast<BoxFamily>(family + (sums ? 1 : 0));
  if (!image || !box_blur::hasMember(which, count)) return nullptr;
  Ref<MRNumber> o = MRNumber::numberWithFloat(offset), zero = MRNumber::numberWithFloat(0.0f);
  Ref<MRNumber> n = MRNumber::numberWithInt(count), along = MRNumber::numberWithBool(horizontal);
  // The layout is x offset, y offset, count, axis flag, in the order boxInitROI reads them. The
  // offset across the axis is zero.
  Ref<MRArray> description = horizontal ? MRArray::arrayWithObjects({o.get(), zero.get(), n.get(), along.get()})
                                        : MRArray::arrayWithObjects({zero.get(), o.get(), n.get(), along.get()});
  const DXRect e = image->definition()->extent();
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(
      horizontal ? enlargedBounds(e, offset, 0, count, true) : enlargedBounds(e, 0, offset, count, false));
  // A run reaches only part of the box, so without the union pixels covered only by earlier runs
  // would be cut off. For an image spanning 0 to 100 and n = 10, the first run covers -3 to 105,
  // the second -4 to 96, and together they cover -4 to 105.
  if (sums) domain = domain->unionWith(sums->definition().get());
  Ref<MRNumber> f = MRNumber::numberWithFloat(factor);
  std::vector<MRObject*> arguments{image};
  // The sums have to come second, since boxAddROI recognises them by sampler index 1.
  if (sums) arguments.push_back(sums);
  arguments.push_back(o.get());
  arguments.push_back(f.get());
  return sample_area::applyPass(this, box_blur::boxKernel(which, count), arguments, domain.get(), description.get(),
                                sums ? MR_SELECTOR("boxAddROI:destRect:userInfo:")
                                     : MR_SELECTOR("boxInitROI:destRect:userInfo:"),
                                sample_area::Sums::kFloat);
}

// A run of count pixels from the offset widens the read by count - 1. Destination 0 to 10 with
// offset -5 and count 9 reads -5 to 13.
DXRect JXBoxBlur::regionOfInterest(DXRect r, float xOffset, float yOffset, int32_t count, bool horizontal) {
  const double grow = static_cast<float>(count - 1);
  if (horizontal) return DXRectMake(r.origin.x + xOffset, r.origin.y, r.size.width + grow, r.size.height);
  return DXRectMake(r.origin.x, r.origin.y + yOffset, r.size.width, r.size.height + grow);
}

// The inverse of regionOfInterest: the destination pixels whose run touches r. The origin moves
// back by the run's last offset, so offset -5 and count 9 move it by -(-5 + 8) = -3.
DXRect JXBoxBlur::enlargedBounds(DXRect r, float xOffset, float yOffset, int32_t count, bool horizontal) {
  const double grow = static_cast<float>(count - 1);
  if (horizontal)
    return DXRectMake(r.origin.x - static_cast<double>(xOffset + static_cast<float>(count - 1)), r.origin.y,
                      r.size.width + grow, r.size.height);
  return DXRectMake(r.origin.x, r.origin.y - static_cast<double>(yOffset + static_cast<float>(count - 1)),
                    r.size.width, r.size.height + grow);
}

DXRect JXBoxBlur::boxInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  const auto* d = dynamic_cast<const MRArray*>(userInfo);
  // User info that is not an array of four numbers leaves the rectangle as it is.
  if (!d || d->count() < 4) return destRect;
  auto number = [&](size_t i) { return dynamic_cast<const MRNumber*>(d->objectAtIndex(i)); };
  if (!number(0) || !number(1) || !number(2) || !number(3)) return destRect;
  return regionOfInterest(destRect, number(0)->floatValue(), number(1)->floatValue(), number(2)->intValue(),
                          number(3)->boolValue());
}

DXRect JXBoxBlur::boxAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  // Earlier sums are read at the destination pixel alone, so their region does not grow; the
  // image's does.
  return samplerIndex == 1 ? destRect : boxInitROI(samplerIndex, destRect, userInfo);
}
