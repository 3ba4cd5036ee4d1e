// Two measurements of a whole image made on the CPU when their promise is
// drawn, both of the image first shrunk by inputQuality:
// - JXHistogram: inputBuckets bins per channel from inputRangeMin to
//   inputRangeMax, as an inputBuckets x 1 RGBA_16 image. inputScale above
//   0 divides the bins' shares of the pixels (times 65535.999); 0 (down to
//   above -1) scales so that the tallest interior bin of all channels reads
//   65535, -1 and below does so for each channel;
// - JXAutoBlackPointWhitePoint: from a 256-bin histogram, for red, green and
//   blue the values at which the cumulative distribution reaches
//   inputBlackPoint, inputGrayPoint and inputWhitePoint, as a 3 x 1 RGBA_16
//   image (pixel 0 the black points, 1 the grey ones, 2 the white ones;
//   alpha 65535).
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"

class JXContext;

class HELVIN_EXPORT JXHistogram : public JXFilter {
  MR_DECLARE_CLASS(JXHistogram, JXFilter)

 public:
  JXHistogram() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputBuckets;
  Ref<MRNumber> inputQuality;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputRangeMin;
  Ref<MRNumber> inputRangeMax;

  // A promise over (0, 0, inputBuckets, 1); null without an image or for a
  // number that is not finite.
  MRObject* outputImage();
  MRObject* forcePromise(MRObject* invocation);
  Ref<MRDictionary> customAttributes() const override;
};

class HELVIN_EXPORT JXAutoBlackPointWhitePoint : public JXFilter {
  MR_DECLARE_CLASS(JXAutoBlackPointWhitePoint, JXFilter)

 public:
  JXAutoBlackPointWhitePoint() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputQuality;
  Ref<MRNumber> inputBlackPoint;
  Ref<MRNumber> inputGrayPoint;
  Ref<MRNumber> inputWhitePoint;

  // A promise over (0, 0, 3, 1); null without an image or for a number that
  // is not finite.
  MRObject* outputImage();
  MRObject* forcePromise(MRObject* invocation);
  Ref<MRDictionary> customAttributes() const override;
};

// The 16-bit histogram (n x 8 bytes) of the image scaled by (q, q), counted
// over the whole pixels inside its extent; null for an infinite extent,
// n outside 1 to 65,536, a shrunk image without a whole pixel, or bounds
// that are not finite with lo < hi.
Ref<MRMutableData> JXComputeHistogramFromImage(JXContext* context, JXImage* image, int64_t n, float quality,
                                               float scale, float lo, float hi);
