// LVRenderer: draws the layer tree of a local context into an OpenGL
// context of the application's, frame by frame, with no window and no
// render server. Each frame: beginFrameAtTime, optionally addUpdateRect,
// render, nextFrameTime to know when to draw again, endFrame.
#pragma once

#include <cstdint>
#include <memory>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class DXColorSpace;
class LVContext;
class LVLayer;
class MRDictionary;

// Option keys: a colour space (default: the context's), and an unsigned
// number of the compositor's feature flags.
HELVIN_EXPORT extern const char kLVRendererColorSpace[];
HELVIN_EXPORT extern const char kLVRendererFlags[];

class HELVIN_EXPORT LVRenderer : public MRObject {
  MR_DECLARE_CLASS(LVRenderer, MRObject)

 public:
  // Null for a null GL context or when no compositor can be made over it.
  static Ref<LVRenderer> rendererWithDXLContext(DXLContextObj context, const MRDictionary* options);

  LVRenderer();
  ~LVRenderer() override;

  // False when the private block cannot be made.
  bool initWithOptions(const MRDictionary* options);
  bool initWithDXLContext(DXLContextObj context, const MRDictionary* options);

  LVLayer* layer() const;
  void setLayer(LVLayer* layer);
  LVContext* context() const;
  DXRect bounds() const;
  void setBounds(DXRect bounds);

  // Ends a frame still open, then begins one at media time `time` (the
  // time stamp may be null).
  void beginFrameAtTime(double time, const void* timeStamp);
  // The bounds of the frame's dirty area; the null rectangle without a
  // frame or with nothing dirty.
  DXRect updateBounds() const;
  // Adds the rectangle, rounded out, to the frame's dirty area.
  void addUpdateRect(DXRect rect);
  void render();
  // +infinity without a frame.
  double nextFrameTime() const;
  // Whether an image queue drawn in the frame showed a late image.
  bool hasMissingContent() const;
  void endFrame();
  // The retired seed the open frame was begun with (0 without a frame):
  // the seed of the newest earlier frame the GPU is known to have
  // finished, 1 while none is.
  uint32_t retiredSeed() const;

  struct Priv;

 private:
  void destroy();
  void update_display();
  uint32_t take_retired_seed();

  std::unique_ptr<Priv> priv_;
};
