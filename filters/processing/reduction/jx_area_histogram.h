// JXAreaHistogram: the histogram of a rectangle of its image (inputExtent),
// inputCount bins over 0 to 1 for each channel, as an image of inputCount x
// 1 RGBA_16 pixels: component c of pixel i is the share of the area's
// pixels whose channel c falls in bin i, times 65535.999 and inputScale,
// cut to 0 ... 65535. It hands its inputs to JXPartialAreaHistogram, whose
// result is a promise: the area is rendered through the rendering context
// and counted on the CPU when the promise is drawn.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXAreaHistogram : public JXFilter {
  MR_DECLARE_CLASS(JXAreaHistogram, JXFilter)

 public:
  JXAreaHistogram() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputCount;

  // Null without an image and for a number that is not finite.
  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

class HELVIN_EXPORT JXPartialAreaHistogram : public JXFilter {
  MR_DECLARE_CLASS(JXPartialAreaHistogram, JXFilter)

 public:
  JXPartialAreaHistogram() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputCount;

  // A promise over (0, 0, inputCount, 1); null for a number that is not
  // finite.
  MRObject* outputImage();
  // The histogram image; null for fewer than 1 or more than 65,536 bins
  // (logged) and an area without a whole pixel.
  MRObject* forcePromise(MRObject* invocation);
};
