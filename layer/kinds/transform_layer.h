// LVTransformLayer: a layer whose sublayers keep their depth: the render
// side flattens it into its parent (its preserves-depth flag is always
// set). It has no properties of its own.
#pragma once

#include "helvin/HelvinExport.h"
#include "layer/tree/layer.h"

class HELVIN_EXPORT LVTransformLayer : public LVLayer {
  MR_DECLARE_CLASS(LVTransformLayer, LVLayer)

 public:
  LVTransformLayer();
  static Ref<LVTransformLayer> layer() { return MRMake<LVTransformLayer>(); }
};
