// The private state of an OpenGL layer, shared by the layer's files.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "layer/hosts/buffer_pool.h"
#include "layer/kinds/opengl_layer.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"

// What the timer holds of its layer: a weak reference, cleared when the
// layer lets the timer go, and the count of ticks running through it.
struct LVOpenGLLayerTimerLink {
  std::mutex mutex;
  std::condition_variable done;
  LVOpenGLLayer *layer = nullptr;
  int in_flight = 0;
  std::thread::id ticking;
};

struct LVOpenGLLayerPrivate {
  std::unique_ptr<LV::OpenGLBufferPool> pool;
  DXLContextObj context = nullptr;
  DXLPixelFormatObj format = nullptr;
  int32_t virtual_screen = 0;
  uint32_t display_mask = 0;
  BQRunLoopTimer *timer = nullptr;  // retained
  BQRunLoop *runloop = nullptr;     // retained
  std::shared_ptr<LVOpenGLLayerTimerLink> link;
  double last_time = 0;
  int32_t last_sign = 0;
  uint32_t flags = 0;
  bool size_logged = false;
};

// Deletes the pool (the caller holds the transaction lock).
void LVOpenGLLayerDeletePool(LVOpenGLLayer *layer);
// Stops the timer and waits for a tick in flight on another thread.
void LVOpenGLLayerStopTimer(LVOpenGLLayerPrivate *p);
