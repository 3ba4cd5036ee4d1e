// JXColorCube: maps every pixel's colour through a three-dimensional
// lookup table of d x d x d float RGBA entries (red index fastest, then
// green, then blue). The table is turned once into a cached lookup image
// of 8-bit pixels, which the kernel reads with the pixel's colour as
// coordinates, interpolating between the eight nearest entries.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXColorCube : public JXFilter {
  MR_DECLARE_CLASS(JXColorCube, JXFilter)

 public:
  JXColorCube() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputCubeDimension;
  Ref<MRData> inputCubeData;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // Setting any key but "inputImage" forgets the cached lookup image.
  void setValue_forKey(MRObject* value, const MRString* key) override;

  // The cached lookup image, built first when there is none; nil when it
  // cannot be built (no memory, or wider than a texture may be). Raises
  // "JXColorCubeData" when the table is shorter than the effective
  // dimension needs.
  JXImage* cubeImage();

  // The effective dimension: the largest power of two not above x, 1
  // below 2 (and for negative values), at most 1024 (also for NaN).
  static uint32_t powerOfTwo(float x);

 private:
  Ref<JXImage> cubeImage_;  // not an input
};
