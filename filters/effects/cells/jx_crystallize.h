// JXCrystallize: crystal-shaped cells, each in the colour of the image at
// its own point: a grid of cells of an even size about inputRadius, each
// grid point moved at random (the shared noise image, expanded to one
// texel per cell about inputCenter), every pixel taking the colour of the
// nearest moved point.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXCrystallize)
  Ref<MRNumber> inputRadius;
  Ref<JXVector> inputCenter;
  Ref<MRDictionary> customAttributes() const override;
  // The whole shared noise image, for any destination.
  DXRect textureROI(int32_t samplerIndex, DXRect destRect);
  // The image (0): the grid points around the destination's corners with
  // the reach of their moves; the expanded noise (1): the destination
  // grown by half a cell (the user info is the cell size).
  DXRect enoiseROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
