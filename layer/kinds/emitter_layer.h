// LVEmitterLayer: a layer that emits particles of the kinds its
// emitterCells describe. The client only stores the description; the
// render side simulates the particles from the record the commit builds.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "layer/kinds/kind_layer.h"

class MRArray;

class HELVIN_EXPORT LVEmitterLayer : public LVKindLayer {
  MR_DECLARE_CLASS(LVEmitterLayer, LVKindLayer)

 public:
  LVEmitterLayer() : LVKindLayer(LVEmitterLayer::classRecord()) {}
  static Ref<LVEmitterLayer> layer() { return MRMake<LVEmitterLayer>(); }

  MRArray* emitterCells();
  void setEmitterCells(MRArray* cells);
  float birthRate();  // 1
  void setBirthRate(float v);
  float lifetime();  // 1
  void setLifetime(float v);
  DXPoint emitterPosition();
  void setEmitterPosition(DXPoint p);
  double emitterZPosition();
  void setEmitterZPosition(double z);
  DXSize emitterSize();
  void setEmitterSize(DXSize s);
  double emitterDepth();
  void setEmitterDepth(double d);
  MRString* emitterShape();  // "point"
  void setEmitterShape(const char* shape);
  MRString* emitterMode();  // "volume"
  void setEmitterMode(const char* mode);
  MRString* renderMode();  // "unordered"
  void setRenderMode(const char* mode);
  bool preservesDepth();
  void setPreservesDepth(bool p);
  float velocity();  // 1
  void setVelocity(float v);
  float scale();  // 1
  void setScale(float v);
  float spin();  // 1
  void setSpin(float v);
  uint32_t seed();
  void setSeed(uint32_t seed);

 protected:
  const Keys& kindKeys() const override;
  Ref<LV::Render::LayerSubclass> makeRenderRecord(DXColorSpace* space) override;
};
