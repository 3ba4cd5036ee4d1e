#include "layer/hosts/view.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "helvin/LVBQ.h"
#include "helvin/LVMediaTime.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderNotification.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "layer/commit/context_class.h"
#include "layer/hosts/display_link.h"
#include "layer/hosts/view_state.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/boquel/type_registry.h"
#include "platform/runtime/autorelease_pool.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"
#include "toolkit/shape.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ViewRecord {
  std::mutex mutex;
  std::condition_variable cond;
  uint32_t waiters = 0;
  uint32_t flags = 0;
  uint32_t renderer_features = 0;
  DXSConnectionID connection = 0;
  DXSWindowID window = 0;
  DXSSurfaceID surface = 0;
  int32_t origin_x = 0, origin_y = 0;
  int32_t viewport[4] = {0, 0, 0, 0};
  uint32_t display = 0;
  DXRect window_bounds = DXRectNull, surface_bounds = DXRectNull;
  Ref<DXColorSpace> color_space;
  DXRect rect = DXRectNull;
  Ref<LVLayer> layer;
  Ref<LVContext> context;
  Ref<LV::Render::Context> render_context;
  std::mutex timer_lock;
  LVDXDisplayLinkClientRef client = nullptr;
  uint32_t frame_counter = 0;
  DXSDeviceRef device = nullptr;
  DXSWindowID child_window = 0;
  uint32_t seed = 0;
  uint32_t change_counter = 1;
  uint8_t context_kind = 0;  // 0 none, 1 local, 4 base-library
  bool bq_view = false;
  LVBQContextRef bq_context = nullptr;  // retained
  LVBQLayerRef bq_layer = nullptr;      // retained
  bool destroyed = false;
  bool has_window_target() const { return connection && window; }
};

std::atomic<uint32_t> view_seed{0};
std::atomic<uint32_t> global_view_flags{0};
std::atomic<uint32_t> debug_view_flags{0};
std::once_flag environment_once;
std::atomic<int> view_count{0};

bool env_set(const char *name) {
  const char *v = std::getenv(name);
  return v && std::atoi(v) != 0;
}

void read_environment() {
  uint32_t f = 0;
  if (env_set("LV_NO_ACCEL")) f |= kLVViewNoGPU;
  if (env_set("LV_DISABLE_DXL")) f |= kLVViewSoftware;
  if (env_set("LV_REMOTE_CONTEXT")) f |= kLVViewRemoteContext;
  if (env_set("LV_LAYER_SURFACE")) f |= kLVViewLayerSurface;
  if (env_set("LV_DEVICE_DEPENDENT_JX")) f |= kLVViewDeviceDependentFilters;
  debug_view_flags.store(f);
}

void view_init(BQTypeRef object) { new (BQRuntimeGetInstanceData(object)) ViewRecord(); }
void view_finalize(BQTypeRef object);
const BQRuntimeClass kViewClass = {0, "LVViewRef", view_init, view_finalize, nullptr, nullptr, nullptr};

ViewRecord *rec(LVViewRef view) {
  if (!view || BQGetTypeID(view) != LVViewGetTypeID()) return nullptr;
  return static_cast<ViewRecord *>(BQRuntimeGetInstanceData(view));
}

void view_context_changed(void *, void *info, void *);
bool view_set_timer(LVViewRef view, ViewRecord *v, double time);

// Makes the local context of the view when it has none; the view observes
// its render context's commits, which arm the display link.
void view_ensure_context(LVViewRef view, ViewRecord *v) {
  if (v->destroyed || v->context_kind == (v->bq_view ? 4 : 1)) return;
  MRAutoreleasePool pool;
  if (v->bq_view) {
    v->bq_context = LVBQContextCreate(nullptr);
    if (!v->bq_context) return;
    v->render_context = static_cast<LV::Render::Context *>(LVBQContextGetRenderContext(v->bq_context));
    LVBQContextSetColorSpace(v->bq_context, v->color_space.get());
    if (v->bq_layer) LVBQContextSetLayer(v->bq_context, v->bq_layer);
    v->context_kind = 4;
    if (v->render_context) LVRenderNotificationAddObserver(0, v->render_context.get(), view_context_changed, view);
    return;
  }
  v->context = LVContext::localContext();
  if (!v->context) return;
  v->render_context = v->context->renderContext();
  v->context->setDisplayNumber(v->display);
  v->context->setColorSpace(v->color_space.get());
  if (v->layer) v->context->setLayer(v->layer.get());
  v->context_kind = 1;
  if (v->render_context) LVRenderNotificationAddObserver(0, v->render_context.get(), view_context_changed, view);
}

void view_context_changed(void *, void *info, void *) {
  LVViewRef view = static_cast<LVViewRef>(info);
  if (ViewRecord *v = rec(view)) view_set_timer(view, v, 0);
}

void view_display_link(const ZVTimeStamp *timestamp, void *info, double time);

bool view_set_timer(LVViewRef view, ViewRecord *v, double time) {
  std::lock_guard<std::mutex> hold(v->timer_lock);
  if (!v->render_context) return false;
  if (!v->client) {
    if (v->display == 0 || time == kInfinity) return false;
    v->client = LVDXDisplayLinkRetain(v->display, view_display_link, view);
    if (!v->client) return false;
  }
  return LVDXDisplayLinkSetNextTime(v->client, time);
}

uint32_t view_feature_flags(const ViewRecord *v) {
  uint32_t f = v->renderer_features;
  if (v->flags & kLVViewRendererFeature200) f |= 0x200;
  if (v->flags & kLVViewDeviceDependentFilters) f |= 0x20;
  return f;
}

uint32_t bits_per_pixel(uint32_t format) {
  switch (format & ~0x1000u) {
    case 1:
    case 2: return 8;
    case 3: return 16;
    case 4: return 32;
    case 5: return 64;
    case 6: return 128;
    default: return 0;
  }
}

// Clears (or flashes) the parts of the shape inside the view's rectangle
// in the locked bitmap; rows run bottom-up unless renderer feature bit 0
// is set.
void view_clear_region(const ViewRecord *v, const DXSDeviceBitmap &bitmap, const LV::Shape *shape, bool flash) {
  const uint32_t bpp = bits_per_pixel(bitmap.format);
  if (bpp != 16 && bpp != 32) return;
  const LV::Bounds view_bounds(v->rect);
  LV::ShapeIterator it{shape};
  for (LV::Bounds r; it.iterate(r);) {
    if (!r.intersect(view_bounds)) continue;
    const int32_t x = r.x - view_bounds.x;
    int32_t y = r.y - view_bounds.y;
    if (!(v->renderer_features & 1)) y = view_bounds.height - (y + r.height);
    const int32_t w = std::min<int32_t>(r.width, int32_t(bitmap.width) - x);
    const int32_t h = std::min<int32_t>(r.height, int32_t(bitmap.height) - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) continue;
    for (int32_t row = y; row < y + h; row++) {
      auto *p = static_cast<uint8_t *>(bitmap.data) + size_t(row) * bitmap.rowbytes + size_t(x) * (bpp / 8);
      if (bpp == 32) {
        auto *q = reinterpret_cast<uint32_t *>(p);
        std::fill(q, q + w, flash ? 0xFFFFFF00u : 0u);
      } else {
        auto *q = reinterpret_cast<uint16_t *>(p);
        std::fill(q, q + w, uint16_t(flash ? 0x7FE0 : 0));
      }
      if (bitmap.alpha)
        std::memset(static_cast<uint8_t *>(bitmap.alpha) + size_t(row) * bitmap.alpha_rowbytes + size_t(x),
                    flash ? 0xFF : 0, size_t(w));
    }
  }
}

// One frame into the view's device, with the view's mutex held.
void view_draw(LVViewRef view, ViewRecord *v, double time, const void *timestamp, bool from_link) {
  if (!v->has_window_target() || !v->render_context || !v->device) return;
  const DXRect viewport = DXRectMake(v->viewport[0], v->viewport[1], v->viewport[2], v->viewport[3]);
  DXSDeviceBitmap bitmap{};
  if (const DXSError e = DXSDeviceLock(v->device, viewport, (v->flags & kLVViewNoGPU) ? 2 : 3, &bitmap)) {
    std::fprintf(stderr, "LVView: failed to lock device (error %d)\n", int(e));
    return;
  }
  LV::ViewState *state = LV::view_state_acquire_software();
  if (!state) {
    DXSDeviceUnlock(v->device, nullptr, 0);
    return;
  }
  const int32_t w = std::min<int32_t>(v->viewport[2], int32_t(bitmap.width));
  const int32_t h = std::min<int32_t>(v->viewport[3], int32_t(bitmap.height));
  LVRenderSoftwareSetDestination(state->renderer, bitmap.data, long(bitmap.rowbytes), bits_per_pixel(bitmap.format),
                                 bitmap.alpha ? bitmap.alpha : bitmap.data,
                                 long(bitmap.alpha ? bitmap.alpha_rowbytes : bitmap.rowbytes),
                                 int(v->rect.origin.x), int(v->rect.origin.y), w, h);
  state->view_seed = v->seed;
  // Without fences a pending seed is retired at once.
  if (state->pending_seed) {
    state->retired_seed = state->pending_seed;
    state->pending_seed = 0;
  }
  alignas(16) unsigned char arena[4096];
  std::vector<DXRect> rects;
  LV::Render::Update *update = new (std::nothrow)
      LV::Render::Update(arena, sizeof arena, time, timestamp, state->retired_seed, LV::Bounds(v->rect));
  if (update) {
    v->render_context->lock();
    update->add_context(v->render_context.get());
    v->render_context->unlock();
    const auto u = reinterpret_cast<LVRenderUpdateRef>(update);
    if (update->shape && !update->shape->is_empty()) {
      const uint32_t debug = LVGetDebugFlags();
      if (debug & kLVDebugPrintTree) update->print_trees();
      state->features = view_feature_flags(v);
      LVRenderOGLSetFeatureFlags(state->renderer, state->features);
      LVRenderOGLSetColorSpace(state->renderer, v->color_space.get());
      LVRenderOGLPrepareUpdateShape(state->renderer, u);
      if (debug & kLVDebugColorFlush) {
        view_clear_region(v, bitmap, update->shape, true);
        if (!(debug & kLVDebugColorNoWait)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!(v->flags & kLVViewOpaque)) view_clear_region(v, bitmap, update->shape, false);
      LVRenderOGLRender(state->renderer, u);
      state->last_use = state->last_collect = update->time;
      LV::ShapeIterator it{update->shape};
      for (LV::Bounds b; it.iterate(b);) {
        DXRect r;
        b.get_rect(r);
        rects.push_back(DXRectOffset(r, v->viewport[0], v->viewport[1]));
      }
    }
    if (state->pending_seed == 0) state->pending_seed = update->seed;
    const double next = update->next_time;
    LVRenderOGLCollect(state->renderer, u);
    delete update;
    view_set_timer(view, v, next);
  }
  state->mutex.unlock();
  DXSDeviceUnlock(v->device, rects.data(), rects.size());
  DXSDeviceSynchronize(v->device, from_link);
  if (v->child_window) DXSFlushSurface(v->connection, v->window, v->surface);
  if (LVGetDebugFlags() & kLVDebugPrintObjects) LVRenderShowStatistics();
}

void view_display_link(const ZVTimeStamp *timestamp, void *info, double time) {
  LVViewRef view = static_cast<LVViewRef>(info);
  ViewRecord *v = rec(view);
  if (!v) return;
  std::lock_guard<std::mutex> hold(v->mutex);
  view_draw(view, v, time, timestamp, true);
  v->frame_counter++;
  if (v->waiters) v->cond.notify_all();
}

// Deferred draws of this thread: views (retained) and the frame counter
// each had when asked.
struct Deferred {
  LVViewRef view;
  uint32_t counter;
};
struct DeferredList {
  bool open = false;
  std::vector<Deferred> records;
  ~DeferredList() {
    for (const Deferred &d : records) BQRelease(d.view);
  }
};
thread_local DeferredList view_async;

// Waits (the mutex held) until the frame counter moves past `counter`, for
// at most 5 refresh periods: a display link that stopped would otherwise
// leave the caller waiting for ever. False when the wait timed out.
bool wait_for_frame(ViewRecord *v, std::unique_lock<std::mutex> &lock, uint32_t counter) {
  const auto limit = std::chrono::duration<double>(5.0 / 60.0);
  v->waiters++;
  const bool moved = v->cond.wait_for(lock, limit, [&] { return v->frame_counter != counter; });
  v->waiters--;
  return moved;
}

void drop_client(ViewRecord *v) {
  LVDXDisplayLinkClientRef client;
  {
    std::lock_guard<std::mutex> hold(v->timer_lock);
    client = v->client;
    v->client = nullptr;
  }
  LVDXDisplayLinkRelease(client);
}

void view_finalize(BQTypeRef object) {
  LVViewRef view = static_cast<LVViewRef>(const_cast<void *>(object));
  LVViewDestroy(view);
  ViewRecord *v = static_cast<ViewRecord *>(BQRuntimeGetInstanceData(object));
  v->~ViewRecord();
  if (view_count.fetch_sub(1) == 1) LV::view_states_destroy_idle();
}

}  // namespace

extern "C" {

BQTypeID LVViewGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kViewClass, &id);
}

LVViewRef LVViewCreate(void) {
  std::call_once(environment_once, read_environment);
  BQTypeRef object = BQRuntimeCreateInstance(LVViewGetTypeID(), sizeof(ViewRecord));
  if (!object) return nullptr;
  auto view = static_cast<LVViewRef>(const_cast<void *>(object));
  ViewRecord *v = rec(view);
  v->seed = ++view_seed;
  v->color_space = Ref<DXColorSpace>::adopt(DXColorSpaceCreateDeviceRGB().leak());
  view_count.fetch_add(1);
  return view;
}

void LVViewUpdate(LVViewRef view, DXSConnectionID connection, DXSWindowID window, DXSSurfaceID surface,
                  int32_t origin_x, int32_t origin_y, DXRect rect, uint32_t flags) {
  ViewRecord *v = rec(view);
  if (!v) return;
  flags |= global_view_flags.load() | debug_view_flags.load();
  DXRect surface_bounds = DXRectNull;
  if (connection && window && surface) DXSGetSurfaceBounds(connection, window, surface, &surface_bounds);
  // This platform binds no GPU context to a window surface: views draw in
  // software through a device.
  if (connection && window && surface && !(flags & kLVViewLayerSurface)) flags |= kLVViewSoftware;

  std::unique_lock<std::mutex> lock(v->mutex);
  DXRect window_bounds = DXRectNull;
  uint32_t display = 0;
  if (connection && window) {
    DXSGetWindowBounds(connection, window, &window_bounds);
    uint32_t displays[32], count = 0;
    DXSGetDisplaysWithRect(window_bounds, 32, displays, &count);
    if (surface && count > 1)
      DXSGetDisplaysWithRect(DXRectOffset(surface_bounds, window_bounds.origin.x, window_bounds.origin.y), 32,
                             displays, &count);
    display = count == 1 ? displays[0] : 0;
  }
  if (connection == v->connection && window == v->window && surface == v->surface && origin_x == v->origin_x &&
      origin_y == v->origin_y && flags == v->flags && DXRectEqualToRect(rect, v->rect) &&
      (display == 0 || display == v->display) && DXRectEqualToRect(window_bounds, v->window_bounds) &&
      DXRectEqualToRect(surface_bounds, v->surface_bounds)) {
    view_ensure_context(view, v);
    return;
  }
  v->rect = rect;
  v->origin_x = origin_x;
  v->origin_y = origin_y;
  v->window_bounds = window_bounds;
  v->surface_bounds = surface_bounds;
  LVDXDisplayLinkClientRef dropped = nullptr;
  if (display != v->display) {
    v->display = display;
    if (v->context) v->context->setDisplayNumber(display);
    std::lock_guard<std::mutex> hold(v->timer_lock);
    dropped = v->client;
    v->client = nullptr;
  }
  if (!surface) {
    v->viewport[0] = origin_x;
    v->viewport[1] = origin_y;
    v->viewport[2] = int32_t(rect.size.width);
    v->viewport[3] = int32_t(rect.size.height);
  } else {
    v->viewport[0] = v->viewport[1] = 0;
    v->viewport[2] = int32_t(surface_bounds.size.width);
    v->viewport[3] = int32_t(surface_bounds.size.height);
  }
  v->change_counter++;
  if (connection == v->connection && window == v->window && surface == v->surface && flags == v->flags) {
    if (v->child_window) DXSSetWindowShape(connection, v->child_window, DXRectMake(0, 0, surface_bounds.size.width,
                                                                                   surface_bounds.size.height));
  } else {
    DXSDeviceRelease(v->device);
    v->device = nullptr;
    if (v->child_window) {
      DXSBindSurface(v->connection, v->window, v->surface, 0);
      DXSReleaseWindow(v->connection, v->child_window);
      v->child_window = 0;
    }
    v->connection = connection;
    v->window = window;
    v->surface = surface;
    v->flags = flags;
    v->seed = ++view_seed;
    view_ensure_context(view, v);
    if (connection && window) {
      if (surface) DXSSetSurfaceOpacity(connection, window, surface, (flags & kLVViewOpaque) != 0);
      if ((flags & kLVViewSoftware) && surface &&
          DXSNewChildWindow(connection, window, DXRectMake(0, 0, surface_bounds.size.width, surface_bounds.size.height),
                            (flags & kLVViewOpaque) != 0, &v->child_window) == kDXSErrorSuccess)
        DXSBindSurface(connection, window, surface, v->child_window);
      if (flags & kLVViewSoftware) v->device = DXSDeviceCreate(connection, v->child_window ? v->child_window : window);
    }
  }
  const bool has_window = v->has_window_target();
  lock.unlock();
  view_set_timer(view, v, has_window ? 0 : kInfinity);
  LVDXDisplayLinkRelease(dropped);
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  if (v->layer) v->layer->setFrame(rect);
  LVTransaction::commit();
  if (v->bq_layer) LVBQLayerSetFrame(v->bq_layer, rect);
  if (has_window) LVViewInvalidateRect(view, rect);
  lock.lock();
  view_ensure_context(view, v);
}

void LVViewSetLayer(LVViewRef view, LVLayer *layer) {
  ViewRecord *v = rec(view);
  if (!v || v->layer.get() == layer) return;
  if (v->bq_layer) LVBQViewSetLayer(view, nullptr);
  v->layer = layer;
  if (layer) {
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    layer->setFrame(v->rect);
    LVTransaction::commit();
  }
  std::lock_guard<std::mutex> hold(v->mutex);
  if (v->context) v->context->setLayer(layer);
}

LVViewRef LVBQViewCreate(void) {
  LVViewRef view = LVViewCreate();
  ViewRecord *v = rec(view);
  if (!v) return nullptr;
  v->bq_view = true;
  view_ensure_context(view, v);
  return view;
}

void LVBQViewSetLayer(LVViewRef view, LVBQLayerRef layer) {
  ViewRecord *v = rec(view);
  if (!v || v->bq_layer == layer) return;
  if (v->layer) LVViewSetLayer(view, nullptr);
  if (v->bq_layer) BQRelease(v->bq_layer);
  v->bq_layer = layer;
  if (layer) {
    BQRetain(layer);
    LVBQLayerSetFrame(layer, v->rect);
  }
  std::lock_guard<std::mutex> hold(v->mutex);
  if (v->bq_context) LVBQContextSetLayer(v->bq_context, layer);
}

LVBQLayerRef LVBQViewGetLayer(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->bq_layer : nullptr;
}

LVBQContextRef LVBQViewGetContext(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->bq_context : nullptr;
}

LVLayer *LVViewGetLayer(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->layer.get() : nullptr;
}

LVContext *LVViewGetContext(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->context.get() : nullptr;
}

DXColorSpace *LVViewGetColorSpace(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->color_space.get() : nullptr;
}

void LVViewSetColorSpace(LVViewRef view, DXColorSpace *space) {
  ViewRecord *v = rec(view);
  if (!v || v->color_space.get() == space) return;
  bool has_window;
  {
    std::lock_guard<std::mutex> hold(v->mutex);
    v->color_space = space;
    if (v->context) v->context->setColorSpace(space);
    if (v->bq_context) LVBQContextSetColorSpace(v->bq_context, space);
    has_window = v->has_window_target();
  }
  if (has_window) {
    LVViewInvalidateRect(view, v->rect);
    view_set_timer(view, v, 0);
  }
}

void LVViewSetRendererFeatures(LVViewRef view, uint32_t features) {
  if (ViewRecord *v = rec(view)) {
    std::lock_guard<std::mutex> hold(v->mutex);
    v->renderer_features = features;
  }
}

uint32_t LVViewGetRendererFeatures(LVViewRef view) {
  ViewRecord *v = rec(view);
  if (!v) return 0;
  std::lock_guard<std::mutex> hold(v->mutex);
  return v->renderer_features;
}

void LVViewSetGlobalFlags(uint32_t flags) { global_view_flags.store(flags); }
uint32_t LVViewGetGlobalFlags(void) { return global_view_flags.load(); }

void LVViewInvalidateRect(LVViewRef view, DXRect rect) {
  ViewRecord *v = rec(view);
  if (!v || !v->render_context) return;
  const DXRect r = DXRectIntersection(rect, v->rect);
  if (DXRectIsEmpty(r)) return;
  v->render_context->lock();
  v->render_context->invalidate(LV::Bounds(r));
  v->render_context->unlock();
}

void LVViewDraw(LVViewRef view, const void *timestamp, double time) {
  ViewRecord *v = rec(view);
  if (!v) return;
  std::unique_lock<std::mutex> lock(v->mutex);
  const uint32_t counter = v->frame_counter;
  lock.unlock();
  const bool link_runs = view_set_timer(view, v, 0);
  lock.lock();
  if (link_runs) {
    if (view_async.open) {
      BQRetain(view);
      view_async.records.push_back({view, counter});
      return;
    }
    if (wait_for_frame(v, lock, counter)) return;
  }
  view_draw(view, v, time, timestamp, false);
}

void LVViewBeginDraw(void) { view_async.open = true; }

void LVViewEndDraw(bool wait) {
  std::vector<Deferred> records;
  records.swap(view_async.records);
  view_async.open = false;
  for (const Deferred &d : records) {
    if (wait)
      if (ViewRecord *v = rec(d.view)) {
        std::unique_lock<std::mutex> lock(v->mutex);
        if (!wait_for_frame(v, lock, d.counter)) view_draw(d.view, v, LVCurrentMediaTime(), nullptr, false);
      }
    BQRelease(d.view);
  }
}

void LVViewDestroy(LVViewRef view) {
  ViewRecord *v = rec(view);
  if (!v) return;
  if (v->render_context) LVRenderNotificationRemoveObserver(0, v->render_context.get(), view_context_changed, view);
  v->layer = nullptr;
  if (v->bq_layer) BQRelease(v->bq_layer);
  v->bq_layer = nullptr;
  {
    std::lock_guard<std::mutex> hold(v->mutex);
    v->render_context = nullptr;
    if (v->context) v->context->invalidate();
    v->context = nullptr;
    if (v->bq_context) {
      LVBQContextInvalidate(v->bq_context);
      BQRelease(v->bq_context);
    }
    v->bq_context = nullptr;
    v->context_kind = 0;
    v->destroyed = true;
  }
  drop_client(v);
  LVViewUpdate(view, 0, 0, 0, 0, 0, DXRectNull, 0);
}

void LVViewSetCallbacks(const void *) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) std::fprintf(stderr, "%s is obsolete.\n", "LVViewSetCallbacks");
}

uint32_t LVViewTestGetSeed(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->seed : 0;
}

DXSDeviceRef LVViewTestGetDevice(LVViewRef view) {
  ViewRecord *v = rec(view);
  return v ? v->device : nullptr;
}

uint32_t LVViewTestGetFrameCounter(LVViewRef view) {
  ViewRecord *v = rec(view);
  if (!v) return 0;
  std::lock_guard<std::mutex> hold(v->mutex);
  return v->frame_counter;
}
}
