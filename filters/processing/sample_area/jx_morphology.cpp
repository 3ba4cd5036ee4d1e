/*
 * Computes the erosion or dilation of an image over a disc by listing the disc's whole-pixel
 * offsets and folding them, a few at a time, into a running minimum or maximum. JXMorphology only
 * builds the list and picks the pass class; the loop over the list is the inherited
 * JXSampleAreaOperation::outputImage, which calls back into doPass here. Both doPass overrides go
 * through morphologyPass and differ just in the kernel family. Each pass carries its points along
 * as user info, from which the region callbacks work out what part of the source is read.
 */
#include "filters/processing/sample_area/jx_morphology.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/pass_kernels.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// These selectors must match, letter for letter, the ones morphologyPass hands to applyPass, which
// is given the region callbacks by selector and not by C++ pointer.
#define HV_MORPHOLOGY_PASS_METHODS(NAME)                                                          \
  cls->addMethod(MR_SELECTOR("morphologyInitROI:destRect:userInfo:"),                             \
                 MRImplementation<&NAME::morphologyInitROI>());                                   \
  cls->addMethod(MR_SELECTOR("morphologyAddROI:destRect:userInfo:"), MRImplementation<&NAME::morphologyAddROI>())

// Only the region callbacks are registered here; the inputImage and inputPoints keys and
// outputImage come from JXSampleAreaOperation's own registration.
MR_DEFINE_CLASS(JXMorphologyMin, JXSampleAreaOperation, [](MRClass* cls) { HV_MORPHOLOGY_PASS_METHODS(JXMorphologyMin); })
MR_DEFINE_CLASS(JXMorphologyMax, JXSampleAreaOperation, [](MRClass* cls) { HV_MORPHOLOGY_PASS_METHODS(JXMorphologyMax); })
#undef HV_MORPHOLOGY_PASS_METHODS

MR_DEFINE_CLASS(JXMorphology, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMorphology::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXMorphology::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMorphology::outputImage>());
})

namespace {

std::atomic<bool> radiusLogged{false};

// One pass of either class: the image sampled nearest at the points,
// folded (min or max) into sums when given. The domain is where the pass
// reads the image: its extent shifted by every negated point (the region
// grown by the points themselves would cut, in a pass whose points lie to
// one side, the rows and columns it reads on the other), united with the
// sums' domain.
Ref<JXImage> morphologyPass(JXSampleAreaOperation* filter, const MRArray* points, JXSampler* sums,
                            sample_area::PassFamily init, sample_area::PassFamily add) {
  // Nearest sampling keeps each candidate an existing pixel value; a blend of neighbours could
  // miss the true minimum or maximum.
  Ref<JXSampler> source = sample_area::samplerWithMode(filter->inputImage.get(), kJXSamplerFilterNearest);
  const size_t k = points ? points->count() : 0;
  // An empty list has to stop here, as the bounds below read the first point.
  if (!source || k == 0 || k > sample_area::kMaxPassPoints) return nullptr;
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(
      JXSampleAreaOperation::enlargedDODBounds(source->definition()->extent(), points));
  // A later pass may reach less far than the earlier ones, so without the union it would cut off
  // border pixels already gathered in the sums.
  if (sums) domain = domain->unionWith(sums->definition().get());
  // The order matters: the source is sampler 0 and the sums sampler 1, which is how
  // morphologyAddROI tells them apart.
  std::vector<MRObject*> arguments{source.get()};
  if (sums) arguments.push_back(sums);
  for (size_t i = 0; i < k; i++) arguments.push_back(points->objectAtIndex(i));
  // The kernel also depends on the number of points, so a short last pass gets one of its own
  // size. A minimum or maximum creates no new values, so the running result can stay in the
  // source's format.
  return sample_area::applyPass(filter, sample_area::passKernel(sums ? add : init, static_cast<int32_t>(k)),
                                arguments, domain.get(), const_cast<MRArray*>(points),
                                sums ? MR_SELECTOR("morphologyAddROI:destRect:userInfo:")
                                     : MR_SELECTOR("morphologyInitROI:destRect:userInfo:"),
                                sample_area::Sums::kSourceFormat);
}

DXRect initRegion(DXRect destRect, MRObject* userInfo) {
  // Without a usable point list the region is the plain destination, since the bounds need a first
  // point.
  const auto* points = dynamic_cast<const MRArray*>(userInfo);
  return points && points->count() > 0 ? JXSampleAreaOperation::enlargedBounds(destRect, points) : destRect;
}

}  // namespace

Ref<JXImage> JXMorphologyMin::doPass(const MRArray* points, JXSampler* sums) {
  return morphologyPass(this, points, sums, sample_area::PassFamily::kMorphologyInitMin,
                        sample_area::PassFamily::kMorphologyAddMin);
}
Ref<JXImage> JXMorphologyMax::doPass(const MRArray* points, JXSampler* sums) {
  return morphologyPass(this, points, sums, sample_area::PassFamily::kMorphologyInitMax,
                        sample_area::PassFamily::kMorphologyAddMax);
}
DXRect JXMorphologyMin::morphologyInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  return initRegion(destRect, userInfo);
}
DXRect JXMorphologyMin::morphologyAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  // The sums hold one running value per pixel, so they are needed only at the destination itself.
  return samplerIndex == 0 ? initRegion(destRect, userInfo) : destRect;
}
DXRect JXMorphologyMax::morphologyInitROI(int32_t, DXRect destRect, MRObject* userInfo) {
  return initRegion(destRect, userInfo);
}
DXRect JXMorphologyMax::morphologyAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  return samplerIndex == 0 ? initRegion(destRect, userInfo) : destRect;
}

Ref<MRDictionary> JXMorphology::customAttributes() const {
  // The range of -25 to 25 only describes the input; outputImage holds the radius to kRadiusLimit
  // instead.
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 5},
                                                                                            {kJXAttributeMin, -25},
                                                                                            {kJXAttributeSliderMin, -25},
                                                                                            {kJXAttributeSliderMax, 25}})
                                    .get()}});
}

// Identity: a radius of 0 (nil reads as 0). A positive radius erodes, a
// negative one dilates; the offsets are those strictly inside the circle
// of radius |r|, row by row from (-R, -R), R = |r| truncated.
MRObject* JXMorphology::outputImage() {
  // This has to come first: a NaN radius would slip past the test for 0.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  float r = filter_support::floatOf(inputRadius.get());
  if (r == 0) return filter_support::autoreleased(inputImage);
  // Keeps the list within what the pass driver accepts: 80,425 offsets at the limit, against 9
  // points times kMaxPasses, or 90,000. A longer list would give nil.
  r = sample_area::clampRadius(r, kRadiusLimit, "JXMorphology", &radiusLogged);
  const int32_t R = filter_support::saturatingInt32(std::fabs(static_cast<double>(r)));
  const float rr = r * r;
  Ref<MRMutableArray> points = MRMutableArray::array();
  // A radius of 2 gives rr = 4: (1, 1) with 2 is kept and (2, 0) with 4 is not, which leaves 9
  // offsets and one pass. A radius of 2.5 gives R = 2 and rr = 6.25, dropping just the four
  // corners of the 5 x 5 square: 21 offsets, in passes of 9, 9 and 3.
  for (int32_t y = -R; y <= R; y++)
    for (int32_t x = -R; x <= R; x++)
      if (rr > static_cast<float>(x * x + y * y)) points->addObject(JXVector::vectorWithX(x, y).get());
  Ref<JXSampleAreaOperation> pass;
  if (r > 0) {
    pass = Ref<JXSampleAreaOperation>(MRMake<JXMorphologyMin>());
  } else {
    pass = Ref<JXSampleAreaOperation>(MRMake<JXMorphologyMax>());
  }
  pass->setValue_forKey(inputImage.get(), S("inputImage").get());
  pass->setValue_forKey(points.get(), S("inputPoints").get());
  // Reading this key runs the whole chain of passes, so both inputs must be set before it.
  Ref<MRObject> out = pass->valueForKey(S("outputImage").get());
  return out ? out.leak()->autorelease() : nullptr;
}
