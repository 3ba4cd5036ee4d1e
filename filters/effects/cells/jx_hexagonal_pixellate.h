// JXHexagonalPixellate: hexagonal cells of width inputScale on a grid
// through inputCenter (rows S·√3/2 apart, every other row moved by half a
// cell), each filled with the colour of the pixel at its centre.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXHexagonalPixellate)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputScale;
  Ref<MRDictionary> customAttributes() const override;
  // A point reads the centre of its cell, less than a cell away: the
  // destination grown by S + 1 across and S·√3/2 + 1 up and down (the user
  // info is the scale number).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
