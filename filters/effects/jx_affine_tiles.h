// The tiles that repeat or extend the input under a map: the affine clamp
// (the transformed input with its edge pixels repeated over the plane), the
// affine tile (the transformed input repeated), the op tile (a rotated and
// scaled grid of square cells cut from the input) and the perspective tile
// (the input repeated through a projective map).
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXAffineClamp)
  Ref<MRObject> inputTransform;  // an MRAffineTransform, or what JX_affineTransform reads
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXAffineTile)
  Ref<MRObject> inputTransform;
  Ref<MRDictionary> customAttributes() const override;
  // The whole source extent (userInfo is the source sampler).
  DXRect affineROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

HV_FILTER_CLASS_BEGIN(JXOpTile)
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputWidth;
  Ref<MRDictionary> customAttributes() const override;
  // The source squares of the grid cells that hold the destination's
  // corners; userInfo is (centre, (1/W, W), M).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

HV_FILTER_CLASS_BEGIN(JXPerspectiveTile)
  Ref<JXVector> inputTopLeft;
  Ref<JXVector> inputTopRight;
  Ref<JXVector> inputBottomRight;
  Ref<JXVector> inputBottomLeft;
  Ref<MRDictionary> customAttributes() const override;
  // The part of one source tile that the destination's corners map into,
  // or the whole tile along an axis where they straddle a tile border;
  // userInfo is (V1, V2, V3, O, S).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The transform input as (a, b, c, d, tx, ty): an MRAffineTransform's
// structure, else what JX_affineTransform reads.
DXAffineTransform JXTileTransformOf(const MRObject* value);
