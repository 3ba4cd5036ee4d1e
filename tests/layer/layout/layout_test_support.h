// Helpers of the layout tests: a layer whose preferred frame size is set
// directly (any value, NaN and infinities included), and a parent with
// such sublayers.
#pragma once

#include <vector>

#include "helvin/DXGeometry.h"
#include "layer/tree/layer.h"
#include "platform/runtime/class.h"

class SizedLayer : public LVLayer {
  MR_DECLARE_CLASS(SizedLayer, LVLayer)

 public:
  SizedLayer() : LVLayer(SizedLayer::classRecord()) {}
  DXSize preferred{0, 0};
};

Ref<SizedLayer> Sized(double w, double h);

// A layer of the bounds with the manager and a sublayer of each
// preferred size.
struct Tree {
  Ref<LVLayer> root;
  std::vector<Ref<SizedLayer>> items;
};
Tree MakeTree(DXRect bounds, MRObject* manager, const std::vector<DXSize>& sizes);
