// The frame timer of OpenGL layers: a repeating run-loop timer at the
// display's refresh rate, on the main run loop or on the render thread
// that all OpenGL layers share, drawing a frame for each predicted refresh
// that queued images do not already cover.

#include <pthread.h>

#include <bit>
#include <cmath>

#include "layer/kinds/opengl_layer_private.h"
#include "layer/transaction/transaction_class.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "toolkit/thread.h"

namespace {

struct Locked {
  Locked() { LVTransaction::lock(); }
  ~Locked() { LVTransaction::unlock(); }
};

// The render thread and its run loop, published under the mutex.
pthread_mutex_t g_render_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_render_cond = PTHREAD_COND_INITIALIZER;
pthread_t g_render_thread = 0;
BQRunLoop *g_render_runloop = nullptr;

void nullTimer(BQRunLoopTimer *, void *) {}

void *renderThread(void *) {
  LVSetThreadPriority(-1);
  BQRunLoopTimer *keep_alive = nullptr;
  {
    MRAutoreleasePool pool;
    pthread_mutex_lock(&g_render_mutex);
    g_render_runloop = BQRunLoopGetCurrent();
    g_render_runloop->retain();
    // Keeps the run loop from finishing for want of timers.
    keep_alive = BQRunLoopTimerCreate(BQAbsoluteTimeGetCurrent() + 3.1536e9, 3.1536e9, 0, &nullTimer, nullptr);
    BQRunLoopAddTimer(g_render_runloop, keep_alive, kBQRunLoopDefaultMode);
    pthread_cond_broadcast(&g_render_cond);
    pthread_mutex_unlock(&g_render_mutex);
  }
  BQRunLoopRun();
  pthread_mutex_lock(&g_render_mutex);
  BQRunLoopRemoveTimer(g_render_runloop, keep_alive, kBQRunLoopDefaultMode);
  keep_alive->release();
  g_render_runloop->release();
  g_render_runloop = nullptr;
  g_render_thread = 0;
  pthread_cond_broadcast(&g_render_cond);
  pthread_mutex_unlock(&g_render_mutex);
  return nullptr;
}

// One tick through the timer's weak reference: nothing once the layer let
// the timer go or is being destroyed.
void tick(const std::shared_ptr<LVOpenGLLayerTimerLink> &link) {
  LVOpenGLLayer *layer = nullptr;
  {
    std::lock_guard<std::mutex> hold(link->mutex);
    if (!link->layer) return;
    layer = static_cast<LVOpenGLLayer *>(LVLayerRetain(link->layer));
    if (!layer) return;
    ++link->in_flight;
    link->ticking = std::this_thread::get_id();
  }
  LVOpenGLLayerTimerTick(layer);
  {
    std::lock_guard<std::mutex> hold(link->mutex);
    --link->in_flight;
    link->ticking = std::thread::id();
  }
  link->done.notify_all();
  LVLayerRelease(layer);
}

int32_t signOf(float rate) { return rate > 0 ? 1 : (rate < 0 ? -1 : 0); }

// Collects what the render side is done with and notes whether frames are
// still waiting to be shown (the caller holds the transaction lock).
void collectPending(LVOpenGLLayerPrivate *p, LZAreraQueueRef q) {
  p->flags &= ~kLVOpenGLLayerFramesPending;
  if (q) {
    LZAreraQueueCollect(q);
    if (LZAreraQueueGetUnconsumedImageCount(q, nullptr, nullptr) > 1) p->flags |= kLVOpenGLLayerFramesPending;
  }
  if (p->pool) p->pool->collect();
}

}  // namespace

BQRunLoop *LVOpenGLLayerRenderRunLoop() {
  pthread_mutex_lock(&g_render_mutex);
  if (!g_render_runloop && !g_render_thread) g_render_thread = x_thread_create(&renderThread, nullptr);
  while (!g_render_runloop && g_render_thread) pthread_cond_wait(&g_render_cond, &g_render_mutex);
  BQRunLoop *loop = g_render_runloop;
  pthread_mutex_unlock(&g_render_mutex);
  return loop;
}

void LVOpenGLLayerStopTimer(LVOpenGLLayerPrivate *p) {
  BQRunLoopTimer *timer = nullptr;
  BQRunLoop *loop = nullptr;
  std::shared_ptr<LVOpenGLLayerTimerLink> link;
  {
    Locked hold;
    timer = p->timer;
    loop = p->runloop;
    link = std::move(p->link);
    p->timer = nullptr;
    p->runloop = nullptr;
  }
  if (link) {
    // Wait for a tick on another thread to leave the layer; a tick on this
    // thread is the caller itself.
    std::unique_lock<std::mutex> hold(link->mutex);
    link->layer = nullptr;
    link->done.wait(hold, [&] { return link->in_flight == 0 || link->ticking == std::this_thread::get_id(); });
  }
  if (timer) {
    if (loop) BQRunLoopRemoveTimer(loop, timer, kBQRunLoopCommonModes);
    BQRunLoopTimerInvalidate(timer);
    timer->release();
  }
  if (loop) loop->release();
}

void LVOpenGLLayerUpdateTimer(LVOpenGLLayer *layer) {
  if (!layer) return;
  LVOpenGLLayerPrivate *p = layer->state();
  bool wanted = false, exists = false;
  {
    Locked hold;
    wanted = (p->flags & kLVOpenGLLayerVisible) &&
             (p->flags & (kLVOpenGLLayerContinuous | kLVOpenGLLayerFramesPending));
    exists = p->timer != nullptr;
  }
  if (!wanted) {
    if (exists) LVOpenGLLayerStopTimer(p);
    return;
  }
  if (exists) return;
  const bool background = MRSend<bool>(layer->isa(), MR_SELECTOR("shouldRenderOnBackgroundThread"));
  BQRunLoop *loop = background ? LVOpenGLLayerRenderRunLoop() : BQRunLoopGetMain();
  if (!loop) return;
  auto link = std::make_shared<LVOpenGLLayerTimerLink>();
  link->layer = layer;
  BQRunLoopTimer *timer =
      BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 1.0 / 60, 0, [link](BQRunLoopTimer *) { tick(link); });
  {
    Locked hold;
    if (p->timer) {
      // Another thread made one meanwhile.
      timer->release();
      return;
    }
    p->timer = timer;
    p->link = link;
    p->runloop = loop;
    loop->retain();
  }
  BQRunLoopAddTimer(loop, timer, kBQRunLoopCommonModes);
}

void LVOpenGLLayerTimerTick(LVOpenGLLayer *layer) {
  MRAutoreleasePool pool;
  LVOpenGLLayerPrivate *p = layer->state();
  bool idle = false;
  {
    Locked hold;
    idle = p->display_mask == 0 || !(p->flags & kLVOpenGLLayerContinuous);
    if (idle && (p->flags & kLVOpenGLLayerFramesPending)) collectPending(p, layer->imageQueue());
  }
  if (idle) {
    LVOpenGLLayerUpdateTimer(layer);
    return;
  }
  const float rate = layer->maximumFrameRate();
  const double min_interval = rate > 0 ? 1.0 / rate : 0;
  LZAreraQueueVBLInfo refresh[2];
  ZVTimeStamp stamps[2];
  uint32_t count = 0;
  double covered_min = 0, covered_max = -1;
  {
    Locked hold;
    LZAreraQueueRef q = layer->imageQueue();
    count = q ? LZAreraQueueGetVBLInfo(q, refresh, 2) : 0;
    for (uint32_t i = 0; i < count; ++i) LZAreraQueueGetTimeStamp(q, &refresh[i].host_time, &stamps[i]);
    double earliest = 0, latest = 0;
    if (q && LZAreraQueueGetUnconsumedImageCount(q, &earliest, &latest) > 0) {
      covered_min = earliest - 0.0001;
      covered_max = latest + 0.0001;
    }
    const double shown = q ? LZAreraQueueGetDisplayTime(q) : -1;
    if (shown >= 0) {
      if (covered_max < covered_min) {
        covered_min = shown - 0.0001;
        covered_max = shown + 0.0001;
      } else {
        covered_min = std::min(covered_min, shown - 0.0001);
        covered_max = std::max(covered_max, shown + 0.0001);
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const double t = std::bit_cast<double>(refresh[i].media_time);
    if (!(t >= 0)) continue;
    if (t >= covered_min && t <= covered_max) continue;
    // Refreshes a frame interval apart count as apart: the times are sums
    // of refresh periods and miss the exact interval by rounding.
    if (min_interval > 0 && std::fabs(t - p->last_time) < min_interval - 0.0001) continue;
    const int32_t sign = signOf(refresh[i].rate);
    uint32_t flags = 0;
    const bool against = sign >= 0 ? t < p->last_time : t > p->last_time;
    if (i == 0 && (sign != p->last_sign || sign == 0 || against)) flags = 2;
    bool generation = false;
    {
      Locked hold;
      generation = (p->flags & kLVOpenGLLayerNewGeneration) != 0;
    }
    if (generation) flags = 2;
    p->last_sign = sign;
    p->last_time = t;
    if (LVOpenGLLayerDraw(layer, t, &stamps[i], flags) && flags == 2) {
      Locked hold;
      p->flags &= ~kLVOpenGLLayerNewGeneration;
    }
  }
  {
    Locked hold;
    LZAreraQueueRef q = layer->imageQueue();
    if (q && LZAreraQueueGetUnconsumedImageCount(q, nullptr, nullptr) > 1) p->flags |= kLVOpenGLLayerFramesPending;
    if (p->pool) p->pool->collect();
  }
  LVOpenGLLayerUpdateTimer(layer);
}
