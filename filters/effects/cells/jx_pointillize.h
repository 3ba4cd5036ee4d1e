// JXPointillize: round dots of the image's colours on a grid of cells of
// an even size about inputRadius through inputCenter, each dot placed and
// sized at random (the shared noise image), over a white ground. Four
// passes each add the dots of one corner of every point's cell.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXPointillize)
  Ref<MRNumber> inputRadius;
  Ref<JXVector> inputCenter;
  Ref<MRDictionary> customAttributes() const override;
  // Sampler 1 (the dots so far): the destination; 2 (the noise): anything;
  // 0 (the image): the reach of the pass's dot centres (the user info: the
  // cell vector, the cell size, the dot spread a).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
