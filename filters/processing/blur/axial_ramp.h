// The ramp both axial blurs share: the accumulate step that folds a new
// blur stage into the result in proportion to each pixel's own radius,
// which grows from 0 at point 0 to the full radius at point 1 along the
// axis between them. Internal to the axial blurs.
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"

namespace axial_ramp {

// The axis point1 − point0, each difference taken in double precision and
// rounded to single; false when the points are missing or coincide (or lie
// so close that one over the axis's squared length is not finite).
bool axis(const JXVector* point0, const JXVector* point1, float* dx, float* dy);

// A × (1 − w) + B × w with w = (t·radius − minRadius)·factor limited to
// 0 … 1, t the pixel's position along the axis (0 at point 0, 1 at
// point 1); the definition is the union of A's and B's.
Ref<JXImage> accumulate(JXFilter* filter, JXSampler* accumulated, JXSampler* stage, JXVector* point0,
                        const JXVector* point1, float radius, float minRadius, float factor);

}  // namespace axial_ramp
