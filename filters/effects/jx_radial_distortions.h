// The bump, pinch, hole and splash distortions: closed-form maps from a
// destination point to its source point about a centre (the linear bump
// across a band through it), whose region methods evaluate the same maps on
// the destination rectangle's edge.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The five share the image, a centre and a radius.
#define HV_RADIAL_CLASS_BEGIN(NAME) \
  HV_FILTER_CLASS_BEGIN(NAME)       \
  Ref<JXVector> inputCenter;        \
  Ref<MRNumber> inputRadius;        \
  Ref<MRDictionary> customAttributes() const override;

// Bulges (positive scale) or dents the pixels inside a disc.
HV_RADIAL_CLASS_BEGIN(JXBumpDistortion)
  Ref<MRNumber> inputScale;
  // The mapped corners and axis points; userInfo is the kernel's vector
  // (1/r, -s, cx, cy).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
// Pushes pixels near a line through the centre along the band's normal.
HV_RADIAL_CLASS_BEGIN(JXBumpDistortionLinear)
  Ref<MRNumber> inputAngle;
  Ref<MRNumber> inputScale;
  // userInfo: the array (centre, radius, angle, scale, E, N).
  DXRect imageROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
// Pulls the image towards the centre inside the radius, stretches it
// outside.
HV_RADIAL_CLASS_BEGIN(JXPinchDistortion)
  Ref<MRNumber> inputScale;
  // userInfo: the vector (cx, cy, r', s').
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
// Opens a hole of the radius at the centre, pushing the image outward.
HV_RADIAL_CLASS_BEGIN(JXHoleDistortion)
  // userInfo: the array (centre, radius).
  DXRect holeROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
// Keeps the input inside a disc and spreads the disc's rim over the rest
// of the plane.
HV_RADIAL_CLASS_BEGIN(JXCircleSplashDistortion)
  // The disc's box, for every destination; userInfo: (centre, radius).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

#undef HV_RADIAL_CLASS_BEGIN

// The maps from a destination point to its source point, in the precisions
// the region methods use.
DXPoint bumpDistortionMappingFunction(float x, float y, float cx, float cy, float r, float k);
DXPoint linearBumpDistortionMappingFunction(float x, float y, float s, float ex, float ey, float ez, float nx,
                                            float ny);
void compute_source_point(float* sx, float* sy, float cx, float cy, float r, float s, float x, float y);
DXPoint holeTransform(double x, double y, double cx, double cy, float r);
