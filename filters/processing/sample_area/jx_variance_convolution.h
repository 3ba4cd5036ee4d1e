// JXVarianceConvolution: at every pixel the mean squared difference, over
// the n x n window around it (n = floor(radius + 0.5); an even n reaches
// one pixel further towards negative offsets), between the window's pixels
// and the means image at the pixel, per premultiplied component (alpha
// included). The window runs as a chain of passes of at most 9 pixels of
// one row. Made by name only.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXVarianceConvolution : public JXFilter {
  MR_DECLARE_CLASS(JXVarianceConvolution, JXFilter)

 public:
  JXVarianceConvolution() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputMeans;
  Ref<MRNumber> inputRadius;

  // The radius is held to this: n = 290 takes 9,570 passes.
  static constexpr float kRadiusLimit = 290.0f;

  int32_t samplesPerPass() const { return 9; }
  // The variance image; nil for n < 1 or a nil image or means.
  MRObject* outputImage();
  // One pass: count pixels of a row from offset, squared against the
  // means at the destination, times factor, plus sums when given. Nil for
  // a count outside 1 to 9.
  Ref<JXImage> doVariancePass(JXSampler* image, JXSampler* means, JXSampler* sums, JXVector* offset, int32_t count,
                              MRNumber* factor);
  // The rectangle shifted by the offset, count wider and one higher: the
  // region a pass reads for a destination rectangle.
  static DXRect enlargedBounds(DXRect r, const JXVector* offset, const MRNumber* count);
  // The domain a pass gives for the image's extent r: the destinations
  // whose count pixels from the offset meet r, that is r shifted by the
  // negated offset and count - 1 wider.
  static DXRect passDomain(DXRect r, const JXVector* offset, int32_t count);

  DXRect varianceInitROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  DXRect varianceAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
