#ifndef HELVIN_TOOLKIT_TRANSFORM3D_H
#define HELVIN_TOOLKIT_TRANSFORM3D_H

// Library-internal tests and scale getters of 3D transforms, beside the
// exported functions of the public header.

#include "helvin/LVTransform3DFunctions.h"

extern "C" {

// out = transpose of in; out may be in.
void LVTransform3DTranspose(LVTransform3D *out, const LVTransform3D *in);

// True when the x and y of a mapped point depend affinely on x and y only:
// |m14|, |m24|, |m31|, |m32|, |m34| and |m44 - 1| all below 1e-6.
bool LVTransform3DIs2DAffine(const LVTransform3D *t);

// True when axis-aligned rectangles stay axis-aligned (quarter turns included).
bool LVTransform3DIsRectilinear(const LVTransform3D *t);

// The mean of the x and y scale factors (lengths of rows 1 and 2, divided by
// |m44|); each factor is stored where a pointer is given. Good to single
// precision.
double LVTransform3DGetScale(const LVTransform3D *t, double *sx, double *sy);

// The reciprocals of the two scale factors, stored where a pointer is given.
void LVTransform3DGetScaleRecip(const LVTransform3D *t, double *rsx, double *rsy);

}  // extern "C"

#endif
