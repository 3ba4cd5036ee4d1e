// LVReplicatorLayer: draws its sublayers instanceCount times (at least
// once), each copy moved by instanceTransform once more than the one
// before, delayed by one more instanceDelay and tinted by instanceColor
// plus the colour offsets added once per copy. preservesDepth makes it
// flatten into its parent as a transform layer does.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/LVTransform3D.h"
#include "layer/kinds/kind_layer.h"

class HELVIN_EXPORT LVReplicatorLayer : public LVKindLayer {
  MR_DECLARE_CLASS(LVReplicatorLayer, LVKindLayer)

 public:
  LVReplicatorLayer();
  static Ref<LVReplicatorLayer> layer() { return MRMake<LVReplicatorLayer>(); }

  int32_t instanceCount();  // 1
  void setInstanceCount(int32_t count);
  bool preservesDepth();  // NO
  void setPreservesDepth(bool preserves);
  double instanceDelay();  // 0
  void setInstanceDelay(double delay);
  LVTransform3D instanceTransform();  // the identity
  void setInstanceTransform(LVTransform3D transform);
  // A DXColor (retained); opaque white by default.
  MRObject* instanceColor();
  void setInstanceColor(MRObject* color);
  float instanceRedOffset();
  void setInstanceRedOffset(float offset);
  float instanceGreenOffset();
  void setInstanceGreenOffset(float offset);
  float instanceBlueOffset();
  void setInstanceBlueOffset(float offset);
  float instanceAlphaOffset();
  void setInstanceAlphaOffset(float offset);

 protected:
  const Keys& kindKeys() const override;
  Ref<LV::Render::LayerSubclass> makeRenderRecord(DXColorSpace* space) override;
  void kindValueChanged(const char* key) override;
};
