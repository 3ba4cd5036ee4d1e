// JXScharrMagnitude: the length of the Scharr gradient of each colour
// component (weights 3, 10, 3, not normalised), over opaque black. In no
// registry group; made by class name.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"

HV_FILTER_CLASS_BEGIN(JXScharrMagnitude)
  // The destination grown by one pixel on every side.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
