#include <gtest/gtest.h>

#include <cmath>

#include "compositor/context/filter_bits.h"
#include "compositor/context/image.h"

namespace LV::OGL {
namespace {

LVTransform3D affine(double a, double b, double c, double d, double tx, double ty) {
  return {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
}

TEST(FilterBits, TransformsAsATable) {
  double const r = std::sqrt(0.5);
  struct Case {
    LVTransform3D m;
    bool translation_only;
    uint32_t bits;
  } const cases[] = {
      {affine(1, 0, 0, 1, 3, -7), false, 0},
      {affine(1, 0, 0, 1, 3.0004, 2), false, 0},              // within 0.001 of the grid
      {affine(1, 0, 0, 1, 3.5, 2), true, kBindXOffGrid},
      {affine(1, 0, 0, 1, 3, 2.25), true, kBindYOffGrid},
      {affine(0.5, 0, 0, 2, 0, 0), false, kBindXShrinks | kBindYGrows},
      {affine(0.5, 0, 0, 2, 0, 0), true, 0},                   // scale not looked at
      {affine(-1, 0, 0, 1, 4, 0), false, 0},                   // a mirror stays on the grid
      {affine(r, r, -r, r, 0, 0), false, kBindXOffGrid | kBindYOffGrid},  // 45 degrees
      {affine(r, r, -r, r, 0.5, 0), false, kBindXOffGrid},     // already off the grid in x
      // A homogeneous w of 2 halves the translation.
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 2}, true, kBindXOffGrid},
  };
  for (Case const &c : cases) EXPECT_EQ(transform_filter_bits(c.m, c.translation_only), c.bits) << c.m.m41;
}

TEST(FilterBits, RectangleCornersOffTheGrid) {
  struct Case {
    DXRect rect;
    LVTransform3D m;
    uint32_t bits;
  } const cases[] = {
      {{{0, 0}, {1, 1}}, affine(1, 0, 0, 1, 3, 4), 0},  // a pixel at a whole position
      {{{0.5, 0}, {2, 1}}, affine(1, 0, 0, 1, 3, 4), kBindXOffGrid},
      {{{0, 0}, {2, 1.5}}, affine(1, 0, 0, 1, 3, 4), kBindYOffGrid},
      // Scaled by 0.5: the far corner (3, 3) lands at 1.5.
      {{{0, 0}, {3, 3}}, affine(0.5, 0, 0, 0.5, 0, 0), kBindXShrinks | kBindYShrinks | kBindXOffGrid | kBindYOffGrid},
      {{{0, 0}, {4, 4}}, affine(0.5, 0, 0, 0.5, 0, 0), kBindXShrinks | kBindYShrinks},
  };
  for (Case const &c : cases) EXPECT_EQ(rect_transform_filter_bits(c.rect, c.m, false), c.bits) << c.rect.origin.x;
}

}  // namespace
}  // namespace LV::OGL
