// What the reduction filters share: the area read from an extent vector,
// the area moved to the origin and cut out, samplers, pass domains, the
// region of interest of a pass that shrinks by whole blocks, and applying
// one pass with its domain and user info.
#pragma once

#include <vector>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"

class JXKernel;

namespace reduction {

// The components of an extent vector; a missing vector or component is 0.
struct Area {
  double x = 0, y = 0, width = 0, height = 0;
};
Area areaOf(const JXVector* extent);

// The image translated by (-x, -y) and cut to (0, 0, width, height) by a
// JXCrop made by name: the area at the origin, clear around it. Null for a
// null image.
Ref<JXImage> atOrigin(JXImage* image, double x, double y, double width, double height);

// A sampler with "filter_mode" = "linear", or the default one (point) when
// linear is false.
Ref<JXSampler> sampler(JXImage* image, bool linear);

// The sampler's definition scaled by (fx, fy), rounded outward.
Ref<JXFilterShape> scaledDefinition(const JXSampler* sampler, double fx, double fy);

// The region of interest of a pass whose output pixel covers sx x sy
// source pixels (user info the vector (sx, sy)): the destination scaled and
// rounded outward in single precision. For any other user info (the final
// pass's null) the square (0.4, 0.4, 0.2, 0.2) about the centre of source
// pixel (0, 0).
DXRect blockRegion(DXRect destination, MRObject* userInfo);

// The kernel applied to the arguments with "definition" = domain and
// "user_info" = userInfo; with floatResult also "format" = RGBA float, for
// passes whose results are means that must not be rounded to the source's
// depth.
Ref<JXImage> applyPass(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                       JXFilterShape* domain, MRObject* userInfo, bool floatResult);

}  // namespace reduction
