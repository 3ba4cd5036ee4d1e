// LVGradientLayer: fills its bounds with a gradient between startPoint and
// endPoint (unit coordinates of the bounds) through its colors, at its
// locations (or evenly spaced without them).
#pragma once

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "layer/kinds/kind_layer.h"

class HELVIN_EXPORT LVGradientLayer : public LVKindLayer {
  MR_DECLARE_CLASS(LVGradientLayer, LVKindLayer)

 public:
  LVGradientLayer() : LVKindLayer(LVGradientLayer::classRecord()) {}
  static Ref<LVGradientLayer> layer() { return MRMake<LVGradientLayer>(); }

  // Array of DXColor (copied), nil by default.
  MRArray* colors();
  void setColors(MRArray* colors);
  // Array of numbers in [0, 1] (copied), optional.
  MRArray* locations();
  void setLocations(MRArray* locations);
  DXPoint startPoint();  // (0.5, 0)
  void setStartPoint(DXPoint p);
  DXPoint endPoint();  // (0.5, 1)
  void setEndPoint(DXPoint p);
  // "axial" (kLVGradientLayerAxial) by default, or "radial".
  MRString* type();
  void setType(MRString* type);

 protected:
  const Keys& kindKeys() const override;
  Ref<LV::Render::LayerSubclass> makeRenderRecord(DXColorSpace* space) override;
};
