// The area reductions: JXAreaMaximum reduces a rectangle of its image
// (inputExtent: left, bottom, width, height) to one pixel at (0, 0)-(1, 1)
// holding the component-wise maximum; JXAreaMinimum the minimum;
// JXAreaMaximumAlpha and JXAreaMinimumAlpha the pixel of the largest or
// smallest alpha. The area is moved to the origin and cut out, then shrunk
// by 2 x 2 blocks while both sides exceed one pixel, then by 1 x 4 and
// 4 x 1 blocks, and a last pass copies the remaining pixel. The three
// others differ from JXAreaMaximum only in their kernels.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"

class JXKernel;

class HELVIN_EXPORT JXAreaMaximum : public JXFilter {
  MR_DECLARE_CLASS(JXAreaMaximum, JXFilter)

 public:
  JXAreaMaximum() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputExtent;

  MRObject* outputImage();
  // The pass chain with the block (2 x 2), horizontal (4 x 1) and vertical
  // (1 x 4) kernels. The empty image for an extent that is not finite;
  // null without an image.
  MRObject* reduceWithKernels(JXKernel* block, JXKernel* horizontal, JXKernel* vertical);
  // User info (sx, sy): the destination scaled and rounded outward; the
  // final pass (null user info): (0.4, 0.4, 0.2, 0.2).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

class HELVIN_EXPORT JXAreaMinimum : public JXAreaMaximum {
  MR_DECLARE_CLASS(JXAreaMinimum, JXAreaMaximum)

 public:
  JXAreaMinimum() = default;
  MRObject* outputImage();
};

class HELVIN_EXPORT JXAreaMaximumAlpha : public JXAreaMaximum {
  MR_DECLARE_CLASS(JXAreaMaximumAlpha, JXAreaMaximum)

 public:
  JXAreaMaximumAlpha() = default;
  MRObject* outputImage();
};

class HELVIN_EXPORT JXAreaMinimumAlpha : public JXAreaMaximum {
  MR_DECLARE_CLASS(JXAreaMinimumAlpha, JXAreaMaximum)

 public:
  JXAreaMinimumAlpha() = default;
  MRObject* outputImage();
};
