// JXPixellate: square cells of inputScale pixels on a grid through
// inputCenter, each filled with the colour of the pixel at its centre.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXPixellate)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputScale;
  Ref<MRDictionary> customAttributes() const override;
  // The cell-aligned rectangle that holds the centres of every cell the
  // destination touches (the user info: centre vector, scale number).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
