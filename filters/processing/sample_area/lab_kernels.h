// The Lab working form of the edge-preserving filters (the bilateral
// convolution, the symmetric nearest neighbour): CIE Lab of the linear
// working space (primaries of ITU-R BT.709, D65 white), L in 0 … 100, the
// pixel's alpha carried along in the fourth component. Each kernel has one
// process-wide slot.
#pragma once

class JXKernel;

namespace sample_area {

// convertFromRGBToLab(sampler src): the premultiplied pixel unpremultiplied
// (a clear pixel counts as black), to XYZ, divided by the D65 white and
// mapped by the Lab function (cube root above (6/29)^3, the linear segment
// below): (L, a, b, alpha).
JXKernel* rgbToLabKernel();

// convertFromLabToRGB(sampler lab, sampler src): (L, a, b) back to linear
// RGB, premultiplied by the alpha of src (the unconverted input), which is
// the result's alpha.
JXKernel* labToRgbKernel();

}  // namespace sample_area
