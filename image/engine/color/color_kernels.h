#ifndef HELVIN_IMAGE_ENGINE_COLOR_COLOR_KERNELS_H
#define HELVIN_IMAGE_ENGINE_COLOR_COLOR_KERNELS_H

#include <cstdint>

#include "image/engine/graph/tree.h"
#include "image/engine/kernel.h"

// The kernels of colour matching: tone curves per channel, the colour-cube
// lookup and gamma steps, made on first use and kept for the process.
// Every curve kernel works on unpremultiplied colour and leaves alpha.

enum : int32_t {
  FE_COLOR_GAMMA = 0,   // X^g
  FE_COLOR_CURVE1 = 1,  // (aX + b)^g
  FE_COLOR_CURVE2 = 2,  // (aX + b)^g + c above -b/a, c below
  FE_COLOR_CURVE3 = 3,  // (aX + b)^g above d, cX below
  FE_COLOR_CURVE4 = 4,  // (aX + b)^g + e above d, cX + f below
  FE_COLOR_CUBE = 5,    // trilinear lookup in a cube of n points per axis
  FE_COLOR_KERNEL_COUNT = 6,
};

// The curve or cube kernel n (null when its description does not read).
fe_kernel_struct *fe_color_kernel(int32_t n);
// _JXGamma2_0 within 0.01 of 2, _JXGamma0_5 within 0.01 of 0.5, else the
// general _JXGamma.
fe_kernel_struct *fe_kernel_gamma(float gamma);
// The node unchanged for gamma 1; otherwise a gamma kernel over it (format
// replaced when not 0).
fe_tree_node_struct *tree_new_gamma(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t format,
                                    float gamma);
// A calibrated RGB space of gamma 2.0, made once (not retained for the caller).
DXColorSpace *generic_rgb_2_0();

#endif
