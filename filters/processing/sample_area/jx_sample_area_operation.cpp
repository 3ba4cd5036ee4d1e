/*
 * Splits a list of sample offsets into batches and chains one kernel pass per batch, each taking
 * the previous result as its sums. outputImage is the driver; subclasses supply samplesPerPass and
 * doPass. The whole list is checked once by validPoints, after which passPoints cuts the batches
 * from it. The static bounds helpers turn a batch's offsets into the region a pass reads or the
 * domain it covers.
 */
#include "filters/processing/sample_area/jx_sample_area_operation.h"

#include <algorithm>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/sample_area/pass_support.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXSampleAreaOperation, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSampleAreaOperation::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXSampleAreaOperation::inputPoints>(cls, "inputPoints", "@\"MRArray\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSampleAreaOperation::outputImage>());
})

Ref<JXImage> JXSampleAreaOperation::doPass(const MRArray*, JXSampler*) { return nullptr; }

MRObject* JXSampleAreaOperation::outputImage() {
  // At least 1, since a step of 0 would keep the loop below from advancing.
  const size_t n = static_cast<size_t>(std::max(samplesPerPass(), 1));
  if (!inputImage || !validPoints(inputPoints.get(), n * kMaxPasses)) return nullptr;
  const size_t count = inputPoints->count();
  Ref<MRArray> first = passPoints(inputPoints.get(), 0, std::min(count, n));
  Ref<JXImage> current = doPass(first.get(), nullptr);
  // With 21 points and 9 a pass, the batches start at 0, 9 and 18 and hold 9, 9 and 3. A pass that
  // returns nil ends the chain and makes the result nil.
  for (size_t i = n; i < count && current; i += n) {
    Ref<JXSampler> sums = sample_area::samplerWithMode(current.get(), kJXSamplerFilterNearest);
    Ref<MRArray> points = passPoints(inputPoints.get(), i, std::min(count - i, n));
    current = doPass(points.get(), sums.get());
  }
  return filter_support::autoreleased(current);
}

DXRect JXSampleAreaOperation::boundsForPointArray(const MRArray* points) {
  const auto* p0 = dynamic_cast<const JXVector*>(points->objectAtIndex(0));
  // Both ends start at the first point and not at 0, so a list lying wholly to one side keeps a
  // tight rectangle.
  float minX = p0 ? static_cast<float>(p0->X()) : 0, minY = p0 ? static_cast<float>(p0->Y()) : 0;
  float maxX = minX, maxY = minY;
  for (size_t i = 1; i < points->count(); i++) {
    const auto* p = dynamic_cast<const JXVector*>(points->objectAtIndex(i));
    if (!p) continue;
    const float x = static_cast<float>(p->X()), y = static_cast<float>(p->Y());
    // The else is enough because minX <= maxX holds throughout: a value below the minimum cannot
    // also exceed the maximum.
    if (x < minX) {
      minX = x;
    } else if (x > maxX) {
      maxX = x;
    }
    if (y < minY) {
      minY = y;
    } else if (y > maxY) {
      maxY = y;
    }
  }
  // Points (-1, 0) and (2, 3) give the origin (-1, 0) and the size 3 x 3; a single point gives a
  // size of zero.
  return DXRectMake(minX, minY, static_cast<double>(maxX - minX), static_cast<double>(maxY - minY));
}

DXRect JXSampleAreaOperation::enlargedBounds(DXRect r, const MRArray* points) {
  const DXRect b = boundsForPointArray(points);
  // An x range of 0 to 10 with points from 1 to 3 becomes 1 to 13.
  return DXRectMake(r.origin.x + b.origin.x, r.origin.y + b.origin.y, r.size.width + b.size.width,
                    r.size.height + b.size.height);
}

DXRect JXSampleAreaOperation::enlargedROIBounds(DXRect r, const MRArray* points) {
  return DXRectIntegral(enlargedBounds(r, points));
}

DXRect JXSampleAreaOperation::enlargedDODBounds(DXRect r, const MRArray* points) {
  const DXRect b = boundsForPointArray(points);
  // A destination d reads the source at d + p, so a source pixel s reaches d = s - p. An x range
  // of 0 to 10 with points from 1 to 3 becomes -3 to 9.
  return DXRectIntegral(DXRectMake(r.origin.x - (b.origin.x + b.size.width), r.origin.y - (b.origin.y + b.size.height),
                                   r.size.width + b.size.width, r.size.height + b.size.height));
}

bool JXSampleAreaOperation::validPoints(const MRArray* points, size_t limit) {
  if (points == nullptr || points->count() == 0 || points->count() > limit) return false;
  // A coordinate such as 1e300 is finite as a double but not in single precision, so it is
  // refused.
  for (size_t i = 0; i < points->count(); i++) {
    const auto* p = dynamic_cast<const JXVector*>(points->objectAtIndex(i));
    if (!p || p->count() == 0 || p->count() > 4) return false;
    // Single precision, as the bounds and the kernels read them.
    if (!std::isfinite(static_cast<float>(p->X())) || !std::isfinite(static_cast<float>(p->Y()))) return false;
  }
  return true;
}

Ref<MRArray> JXSampleAreaOperation::passPoints(const MRArray* points, size_t first, size_t count) {
  // The objects list holds bare pointers, so this one has to keep newly made vectors alive until
  // the array is built.
  std::vector<Ref<JXVector>> held;
  std::vector<MRObject*> objects;
  held.reserve(count);
  objects.reserve(count);
  for (size_t i = first; i < first + count; i++) {
    auto* p = dynamic_cast<JXVector*>(points->objectAtIndex(i));
    held.push_back(p && p->count() == 2 ? Ref<JXVector>(p) : JXVector::vectorWithX(p ? p->X() : 0, p ? p->Y() : 0));
    objects.push_back(held.back().get());
  }
  return MRArray::arrayWithObjects(objects.data(), objects.size());
}
