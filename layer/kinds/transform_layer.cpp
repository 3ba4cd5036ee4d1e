/*
 * Registers the layer class and marks each new instance as transform-only.
 */
#include "layer/kinds/transform_layer.h"

MR_DEFINE_CLASS(LVTransformLayer, LVLayer)

LVTransformLayer::LVTransformLayer() : LVLayer(LVTransformLayer::classRecord()) {
  LVLayerSetFlags(this, kLVLayerFlagTransformOnly);
}
