// A layer whose contents a program draws with OpenGL: each frame is drawn
// into an offscreen buffer of an OpenGL buffer pool and inserted into the
// image queue that is the layer's contents, so frames reach the render
// side without a commit. Frames are drawn when the layer is displayed and,
// for an asynchronous layer, at the display's predicted refreshes, driven
// by a run-loop timer on the main thread or on a shared render thread.
//
// A subclass overrides, in its class's method table,
// "drawInDXLContext:pixelFormat:forLayerTime:displayTime:" (and may
// override "canDrawInDXLContext:pixelFormat:forLayerTime:displayTime:",
// "copyDXLPixelFormatForDisplayMask:", "releaseDXLPixelFormat:",
// "copyDXLContextForPixelFormat:", "releaseDXLContext:" and the class
// method "shouldRenderOnBackgroundThread").
#pragma once

#include <cstdint>
#include <memory>

#include "helvin/HelvinExport.h"
#include "layer/sources/image_queue.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/zandor/zandor.h"

class BQRunLoop;
struct LVOpenGLLayerPrivate;
namespace LV {
class OpenGLBufferPool;
struct Transaction;
}

// Flag bits of the layer's private state.
enum : uint32_t {
  kLVOpenGLLayerVisible = 1u << 0,
  kLVOpenGLLayerContinuous = 1u << 1,
  kLVOpenGLLayerDrawing = 1u << 3,
  kLVOpenGLLayerSizeChanged = 1u << 4,
  kLVOpenGLLayerFramesPending = 1u << 5,
  kLVOpenGLLayerDisplayChanged = 1u << 6,
  kLVOpenGLLayerNewGeneration = 1u << 7,
  // A synchronous frame waits in the queue's next generation: the commit
  // that carries the layer flushes the queue, which makes it current.
  kLVOpenGLLayerFlushQueue = 1u << 8,
};

class HELVIN_EXPORT LVOpenGLLayer : public LVLayer {
  MR_DECLARE_CLASS(LVOpenGLLayer, LVLayer)

 public:
  LVOpenGLLayer();
  ~LVOpenGLLayer() override;
  static Ref<LVOpenGLLayer> layer() { return MRMake<LVOpenGLLayer>(); }

  bool isAsynchronous();
  void setAsynchronous(bool asynchronous);
  float maximumFrameRate();
  void setMaximumFrameRate(float rate);

  void didChangeValueForKey(const MRString *key) override;
  void layerDidBecomeVisible(bool visible) override;
  void layerDidChangeDisplay(uint32_t display);
  // Draws one frame now (the layer's display).
  void displayFrame();
  // Drops context, pixel format and pool, and stops the timer.
  void invalidateGLContents();
  // After the layer's commit: flushes its queue on the context being
  // committed when a synchronous frame asked for it.
  void didCommitLayer(LV::Transaction *t);

  // What tests read of the private state.
  uint32_t privateFlags();
  uint32_t displayMask();
  bool hasTimer();
  BQRunLoop *timerRunLoop();
  LV::OpenGLBufferPool *bufferPool();
  LZAreraQueueRef imageQueue();

  LVOpenGLLayerPrivate *state() { return private_.get(); }

 protected:
  explicit LVOpenGLLayer(const MRClass *cls);

 private:
  std::unique_ptr<LVOpenGLLayerPrivate> private_;
};

// Draws one frame at the layer time with the display time stamp (or null)
// and the image flags; non-zero when a frame was queued.
HELVIN_EXPORT int LVOpenGLLayerDraw(LVOpenGLLayer *layer, double time, const ZVTimeStamp *timestamp, uint32_t flags);
// Starts or stops the layer's timer as its state asks.
HELVIN_EXPORT void LVOpenGLLayerUpdateTimer(LVOpenGLLayer *layer);
// One tick of the layer's timer, as the timer runs it.
HELVIN_EXPORT void LVOpenGLLayerTimerTick(LVOpenGLLayer *layer);
// The shared render thread's run loop, started on first use.
HELVIN_EXPORT BQRunLoop *LVOpenGLLayerRenderRunLoop();
