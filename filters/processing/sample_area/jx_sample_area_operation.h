// JXSampleAreaOperation: the base of the filters that combine, at every
// destination point, the source sampled at a list of offsets (the points).
// The operation runs as a chain of passes of at most samplesPerPass()
// points: the first pass starts the running result, each later pass folds
// its points into the result of the one before (the "sums", read at the
// destination through a nearest sampler). Made by class name only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"

class HELVIN_EXPORT JXSampleAreaOperation : public JXFilter {
  MR_DECLARE_CLASS(JXSampleAreaOperation, JXFilter)

 public:
  JXSampleAreaOperation() = default;
  Ref<JXImage> inputImage;
  Ref<MRArray> inputPoints;  // of JXVector: offsets in pixels, (x, y)

  // No operation chains more passes than this; a point list that would
  // need more gives nil.
  static constexpr size_t kMaxPasses = 10000;

  // The points of one pass, at least 1.
  virtual int32_t samplesPerPass() const { return 1; }
  // One pass over the given points, folding into sums (nil for the first
  // pass); the base class has no pass and answers nil.
  virtual Ref<JXImage> doPass(const MRArray* points, JXSampler* sums);

  // The pass driver: ceil(N / samplesPerPass()) chained passes. Nil for no
  // points, for a point that is not a finite vector, for more points than
  // kMaxPasses passes hold, and for a nil image.
  MRObject* outputImage();

  // The rectangle the points span; the array must hold at least one point.
  static DXRect boundsForPointArray(const MRArray* points);
  // The rectangle shifted by every point: the region a pass reads, and
  // (for the morphology passes) their domain. Not rounded.
  static DXRect enlargedBounds(DXRect rect, const MRArray* points);
  // The region read, grown outward to whole pixels.
  static DXRect enlargedROIBounds(DXRect rect, const MRArray* points);
  // The domain of a weighted sum: the rectangle shifted by every negated
  // point, grown outward to whole pixels.
  static DXRect enlargedDODBounds(DXRect rect, const MRArray* points);

  // True when the list holds 1 to limit points, each a vector of one to
  // four components with finite x and y.
  static bool validPoints(const MRArray* points, size_t limit);
  // The points first .. first + count - 1 as a new array, each a
  // two-component vector.
  static Ref<MRArray> passPoints(const MRArray* points, size_t first, size_t count);
};
