// A layer that shows a scrolled part of its sublayers: scrolling moves the
// origin of its bounds. The end point of the layers' scrolling requests.
#pragma once

#include "helvin/HelvinExport.h"
#include "layer/tree/layer.h"

// Scroll modes.
HELVIN_EXPORT extern const char *const kLVScrollNone;
HELVIN_EXPORT extern const char *const kLVScrollVertically;
HELVIN_EXPORT extern const char *const kLVScrollHorizontally;
HELVIN_EXPORT extern const char *const kLVScrollBoth;

class HELVIN_EXPORT LVScrollLayer : public LVLayer {
  MR_DECLARE_CLASS(LVScrollLayer, LVLayer)

 public:
  LVScrollLayer() : LVLayer(LVScrollLayer::classRecord()) {}
  static Ref<LVScrollLayer> layer() { return MRMake<LVScrollLayer>(); }

  // "both" unless set.
  Ref<MRString> scrollMode();
  void setScrollMode(MRString *mode);

  // The bounds origin becomes p along the allowed axes.
  void scrollToPoint(DXPoint p);
  // The least scroll that brings r into view along the allowed axes.
  void scrollToRect(DXRect r);
};
