// JXSymmetricNearestNeighbor: symmetric-nearest-neighbour smoothing run a
// number of times in Lab: of each of the four pairs of neighbours opposite
// each other about a pixel, the one nearer in Lab (smaller dE, the first
// of the pair on a tie) is chosen, and the four chosen colours averaged.
// Each pass reads one pixel around each destination and grows the domain
// by one pixel.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXSymmetricNearestNeighbor : public JXFilter {
  MR_DECLARE_CLASS(JXSymmetricNearestNeighbor, JXFilter)

 public:
  JXSymmetricNearestNeighbor() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputIterations;

  // The passes are held to this many.
  static constexpr int32_t kIterationLimit = 1000;

  MRObject* outputImage();
  // The destination grown by one pixel on every side.
  DXRect SNNROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
