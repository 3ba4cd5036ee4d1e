// The swirl distortions: pixels moved around a centre. The twirl rotates a
// disc by an angle that falls smoothly to 0 at its rim, the vortex by one
// that grows without bound towards the centre, the circular wrap bends the
// input's rows around a circle.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The three share their inputs: the image, a centre, a radius, an angle.
#define HV_SWIRL_CLASS_BEGIN(NAME) \
  HV_FILTER_CLASS_BEGIN(NAME)      \
  Ref<JXVector> inputCenter;       \
  Ref<MRNumber> inputRadius;       \
  Ref<MRNumber> inputAngle;        \
  Ref<MRDictionary> customAttributes() const override;

HV_SWIRL_CLASS_BEGIN(JXTwirlDistortion)
  // The destination rectangle itself where the disc does not cut it, else
  // its union with the disc's box below radius 500, else the traced bound;
  // userInfo is the array (centre, radius, angle).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
HV_SWIRL_CLASS_BEGIN(JXVortexDistortion)
  // As the twirl's, tracing from radius 300.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
HV_SWIRL_CLASS_BEGIN(JXCircularWrap)
  // The kernel may read any pixel of the input.
  DXRect wrapROI(int32_t samplerIndex, DXRect destRect);
};

#undef HV_SWIRL_CLASS_BEGIN

// The trace functions of the twirl's and the vortex's traced bound: the
// point mapped back through the distortion, taken into *bound.
void twirlTracePoint(double x, double y, double cx, double cy, float inverseRadius, float angle, DXRect* bound);
void vortexTracePoint(double x, double y, double cx, double cy, float inverseRadius, float angle, DXRect* bound);

// The source point of a destination point (the inverse maps), in the
// precisions the kernels and the region methods share.
DXPoint JXTwirlSourcePoint(double x, double y, double cx, double cy, float inverseRadius, float angle);
DXPoint JXVortexSourcePoint(double x, double y, double cx, double cy, float inverseRadius, float angle);
