// The small layer tree that the drawing tests hold against a reference
// picture: a white rounded root with a border, a half-transparent group
// with an overlapping child, a layer with a shadow, a rounded clipping
// layer with a larger child, and a layer drawn by its delegate.
#pragma once

#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "tests/layer/display/display_test_support.h"

namespace render_tree {

struct Tree {
  Ref<LVLayer> root;
  Ref<display_test::PaintDelegate> painter;
};

// 64 × 64 points.
Tree make();

// The pieces the test trees are made of: a colour, and a layer with a
// frame and a background colour.
Ref<DXColor> rgba(double r, double g, double b, double a = 1);
Ref<LVLayer> box(DXRect frame, Ref<DXColor> background);

}  // namespace render_tree
