// JXRotatingCubeTransition: a cube turned a quarter turn about its vertical
// axis in perspective, inputImage its front face and inputTargetImage the
// face to its right, both the size of inputExtent. The filter projects the
// cube's three visible vertical edges and hands the kernel, for each face,
// the projective map from the screen to the face's image, the face's four
// edge lines, whether it faces the viewer, and its shade.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXRotatingCubeTransition)
  Ref<JXImage> inputTargetImage;
  Ref<JXVector> inputExtent;
  Ref<MRNumber> inputTime;
  // Sampler 0 (the source face) or 1 (the target face): the destination's
  // corners mapped through the face's map rows (the user info's first or
  // second three vectors), bounded, cut to inputExtent (its seventh or
  // eighth vector).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The map from the plane to the unit square whose corners (0, 0), (1, 0),
// (1, 1), (0, 1) are the four points, as JXCompute3x3Matrix gives it, for
// corners given in float: the sums and coordinate differences are taken in
// float, the rest in double; m0 … m8 are stored as floats.
void perspectivecoefficients(float m[9], float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                             float y3);
