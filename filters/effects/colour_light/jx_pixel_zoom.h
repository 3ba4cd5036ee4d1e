// JXPixelZoom: the image enlarged inputScale times about the pixel that
// holds inputSourceCenter, each pixel a square block, placed about
// inputDestCenter. In a private registry group.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXPixelZoom)
  Ref<MRNumber> inputScale;
  Ref<JXVector> inputSourceCenter;
  Ref<JXVector> inputDestCenter;
  Ref<MRDictionary> customAttributes() const override;
  // The source pixels under the destination rectangle (the user info: the
  // source point, the destination centre, the scale).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
