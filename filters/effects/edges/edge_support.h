// What the edge kernels share: the kernel text of a 3 × 3 neighbourhood
// read and of its weighted differences.
#pragma once

// Kernel-language text, for a sampler named src: declares vec4 nXY for the
// nine pixels about the destination, X and Y in 0 … 2 for the offsets −1 … 1
// (y up), read at pixel centres.
#define HV_EDGE_READ(X, Y, DX, DY) \
  "  vec4 n" #X #Y " = sample(src, samplerTransform(src, p + vec2(" #DX ", " #DY ")));\n"
#define HV_EDGE_NEIGHBOURS                                                                       \
  "  vec2 p = destCoord();\n" HV_EDGE_READ(0, 0, -1.0, -1.0) HV_EDGE_READ(1, 0, 0.0, -1.0)       \
      HV_EDGE_READ(2, 0, 1.0, -1.0) HV_EDGE_READ(0, 1, -1.0, 0.0) HV_EDGE_READ(1, 1, 0.0, 0.0)    \
          HV_EDGE_READ(2, 1, 1.0, 0.0) HV_EDGE_READ(0, 2, -1.0, 1.0) HV_EDGE_READ(1, 2, 0.0, 1.0) \
              HV_EDGE_READ(2, 2, 1.0, 1.0)
// Declares vec4 gx and gy, the horizontal and vertical differences of the
// neighbourhood weighted (SIDE, MIDDLE, SIDE) across: (1, 2, 1) for Sobel,
// (3, 10, 3) for Scharr.
#define HV_EDGE_GRADIENT(SIDE, MIDDLE)                                                  \
  "  vec4 gx = " SIDE " * (n22 - n02) + " MIDDLE " * (n21 - n01) + " SIDE " * (n20 - n00);\n" \
  "  vec4 gy = " SIDE " * (n22 - n20) + " MIDDLE " * (n12 - n10) + " SIDE " * (n02 - n00);\n"
