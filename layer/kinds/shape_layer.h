// LVShapeLayer: draws a 2D path in the layer's space, its inside filled
// with fillColor under fillRule and its outline stroked with strokeColor,
// lineWidth, lineJoin, lineCap, miterLimit and the dash pattern.
#pragma once

#include "helvin/HelvinExport.h"
#include "layer/kinds/kind_layer.h"

class DXPath;

class HELVIN_EXPORT LVShapeLayer : public LVKindLayer {
  MR_DECLARE_CLASS(LVShapeLayer, LVKindLayer)

 public:
  LVShapeLayer() : LVKindLayer(LVShapeLayer::classRecord()) {}
  static Ref<LVShapeLayer> layer() { return MRMake<LVShapeLayer>(); }

  DXPath* path();  // retained, nil by default
  void setPath(DXPath* path);
  MRObject* fillColor();  // DXColor, retained; opaque black
  void setFillColor(MRObject* color);
  MRString* fillRule();  // "non-zero" or "even-odd", copied
  void setFillRule(MRString* rule);
  MRObject* strokeColor();  // nil by default
  void setStrokeColor(MRObject* color);
  double lineWidth();  // 1
  void setLineWidth(double width);
  double miterLimit();  // 10
  void setMiterLimit(double limit);
  MRString* lineCap();  // "butt", "round" or "square"
  void setLineCap(MRString* cap);
  MRString* lineJoin();  // "miter", "round" or "bevel"
  void setLineJoin(MRString* join);
  MRArray* lineDashPattern();  // numbers, copied; nil by default
  void setLineDashPattern(MRArray* pattern);
  double lineDashPhase();  // 0
  void setLineDashPhase(double phase);

 protected:
  const Keys& kindKeys() const override;
  Ref<LV::Render::LayerSubclass> makeRenderRecord(DXColorSpace* space) override;
};
