/*
 * Draws a layer tree into a window or window surface, either in software through a locked device
 * bitmap or with the GPU through a shared GL state. LVViewUpdate sets the target and flags,
 * view_ensure_context makes the matching context, and commits on that context arm a display link
 * whose callback runs view_draw. Each frame in turn sets the time of the next one. LVViewDraw arms
 * the same link and waits for its frame, drawing on the calling thread when none comes. A view's
 * mutex guards its target and drawing state; a second lock guards the display link client and is
 * taken after the mutex wherever both are held.
 */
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
#include "helvin/LVRenderServer.h"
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
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"
#include "toolkit/shape.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr unsigned kGLScissorTest = 0x0C11;
constexpr unsigned kGLColorBufferBit = 0x4000;
constexpr unsigned kGLProjection = 0x1701;
constexpr unsigned kGLModelView = 0x1700;

// Lives in the instance data of the runtime object: view_init constructs it in place and
// view_finalize runs its destructor by hand. A field of a raw pointer type is therefore released
// explicitly, while the Ref fields release themselves.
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
  // Left, bottom or top, width and height inside the drawable. With a surface this is the
  // surface's size at 0, 0; without one it is the view's rectangle placed at origin_x, origin_y.
  int32_t viewport[4] = {0, 0, 0, 0};
  // 0 when the view lies on no single display; view_set_timer then makes no display link client.
  uint32_t display = 0;
  DXRect window_bounds = DXRectNull, surface_bounds = DXRectNull;
  Ref<DXColorSpace> color_space;
  DXRect rect = DXRectNull;
  Ref<LVLayer> layer;
  Ref<LVContext> context;
  Ref<LV::Render::Context> render_context;
  // Guards only `client`. It is separate from `mutex` so that the timer can be armed both from
  // view_draw, which runs with the mutex held, and from commit notifications, which do not take
  // it.
  std::mutex timer_lock;
  LVDXDisplayLinkClientRef client = nullptr;
  // Goes up once per display link callback. Waiters test it for inequality only, so wrapping
  // around does no harm.
  uint32_t frame_counter = 0;
  DXSDeviceRef device = nullptr;
  // Nonzero only for software drawing into a surface: the window bound to the surface, over which
  // the device is then made.
  DXSWindowID child_window = 0;
  LV::Shape *last_shape = nullptr;  // dirty area of the previous frame
  // Names the current target. It is renewed whenever the connection, window, surface or flags
  // change, which makes a shared GL state bind its drawable again and draw everything.
  uint32_t seed = 0;
  // Goes up with each change of geometry. It starts at 1 because view_draw sets a newly bound
  // state's copy to 0, so the first comparison finds a difference.
  uint32_t change_counter = 1;
  uint8_t context_kind = 0;  // 0 none, 1 local, 2 remote, 4 base-library
  bool bq_view = false;
  LVBQContextRef bq_context = nullptr;  // retained
  LVBQLayerRef bq_layer = nullptr;      // retained
  // Once set it stays set, and view_ensure_context makes no further context.
  bool destroyed = false;
  bool has_window_target() const { return connection && window; }
};

std::atomic<uint32_t> view_seed{0};
std::atomic<uint32_t> global_view_flags{0};
std::atomic<uint32_t> debug_view_flags{0};
std::once_flag environment_once;
// Views alive; the finalizer that takes it to 0 also destroys the idle drawing states.
std::atomic<int> view_count{0};

// The value is read as a number: LV_NO_ACCEL=1 counts as set, while =0 and =yes both read as 0 and
// do not.
bool env_set(const char *name) {
  const char *v = std::getenv(name);
  return v && std::atoi(v) != 0;
}

// Runs once, at the first LVViewCreate, so later changes to the environment have no effect.
// LVViewUpdate adds the result to the flags of each view.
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

// The record of a view, or null for a null reference or an object of another type. The exported
// functions go through here, so they accept both and do nothing.
ViewRecord *rec(LVViewRef view) {
  if (!view || BQGetTypeID(view) != LVViewGetTypeID()) return nullptr;
  return static_cast<ViewRecord *>(BQRuntimeGetInstanceData(view));
}

void view_context_changed(void *, void *info, void *);
bool view_set_timer(LVViewRef view, ViewRecord *v, double time);

// The context kind a view wants: a base-library view its base-library
// context (none with a remote or layer-surface flag), others a remote
// context through the in-process render server with flag 0x20, else a
// local one. A window-server connection context (flag 0x40) needs a
// window server that draws layer trees, which this platform's does not:
// such views keep a local context and draw themselves.
uint8_t wanted_kind(const ViewRecord *v) {
  // 0 is also the kind of a view without a context, so view_ensure_context drops the old context
  // of such a view and then finds nothing more to do.
  if (v->bq_view) return (v->flags & (kLVViewRemoteContext | kLVViewLayerSurface)) ? 0 : 4;
  // The layer-surface flag wins over the remote flag: with both set the result is 1, a local
  // context.
  return (v->flags & kLVViewRemoteContext) && !(v->flags & kLVViewLayerSurface) ? 2 : 1;
}

// Drops the view's context objects (the view's mutex held).
void view_drop_context(LVViewRef view, ViewRecord *v) {
  // The observer is registered under the render context's pointer, so it is removed while the
  // view's reference still keeps that context alive.
  if (v->render_context) LVRenderNotificationRemoveObserver(0, v->render_context.get(), view_context_changed, view);
  v->render_context = nullptr;
  if (v->context) v->context->invalidate();
  v->context = nullptr;
  if (v->bq_context) {
    LVBQContextInvalidate(v->bq_context);
    BQRelease(v->bq_context);
  }
  v->bq_context = nullptr;
  v->context_kind = 0;
}

// Makes the context the view wants when it has another; the view observes
// its render context's commits, which arm the display link.
void view_ensure_context(LVViewRef view, ViewRecord *v) {
  // Called with the view's mutex held. When creation fails, context_kind stays 0, which differs
  // from the wanted kind, so the next call tries again.
  const uint8_t kind = wanted_kind(v);
  if (v->destroyed || v->context_kind == kind) return;
  MRAutoreleasePool pool;
  // One transaction covers dropping the old context and filling the new one, so both reach the
  // commit together.
  LVTransaction::begin();
  view_drop_context(view, v);
  if (kind == 4) {
    v->bq_context = LVBQContextCreate(nullptr);
    if (v->bq_context) {
      v->render_context = static_cast<LV::Render::Context *>(LVBQContextGetRenderContext(v->bq_context));
      LVBQContextSetColorSpace(v->bq_context, v->color_space.get());
      if (v->bq_layer) LVBQContextSetLayer(v->bq_context, v->bq_layer);
    }
  } else if (kind == 1 || kind == 2) {
    // A remote view whose server does not start gets no context at all; it does not fall back to a
    // local one.
    if (kind == 2 && LVRenderServerStart()) {
      Ref<MRNumber> port = MRNumber::numberWithUnsignedInt(LVRenderServerGetPort());
      Ref<MRDictionary> options =
          MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("port_number").get(), port.get()}});
      v->context = LVContext::remoteContextWithOptions(options.get());
      if (v->context)
        v->render_context = Ref<LV::Render::Context>::adopt(
            reinterpret_cast<LV::Render::Context *>(LVRenderContextById(v->context->contextId())));
    } else if (kind == 1) {
      v->context = LVContext::localContext();
      if (v->context) v->render_context = v->context->renderContext();
    }
    if (v->context) {
      v->context->setDisplayNumber(v->display);
      v->context->setColorSpace(v->color_space.get());
      if (v->layer) v->context->setLayer(v->layer.get());
    }
  }
  if (v->context || v->bq_context) v->context_kind = kind;
  // Added before the commit below, so that the first commit of the new context can already arm the
  // display link.
  if (v->render_context) LVRenderNotificationAddObserver(0, v->render_context.get(), view_context_changed, view);
  LVTransaction::commit();
}

// Takes no view mutex, because view_ensure_context commits with it held and the notification may
// come on the same thread.
void view_context_changed(void *, void *info, void *) {
  LVViewRef view = static_cast<LVViewRef>(info);
  if (ViewRecord *v = rec(view)) view_set_timer(view, v, 0);
}

void view_display_link(const ZVTimeStamp *timestamp, void *info, double time);

// Asks the display link for a frame at media time `time`: 0 means as soon as possible, +infinity
// means none. The client is made on first need. The result is false when no link can run, and
// LVViewDraw then draws by itself instead of waiting.
bool view_set_timer(LVViewRef view, ViewRecord *v, double time) {
  std::lock_guard<std::mutex> hold(v->timer_lock);
  if (!v->render_context) return false;
  if (!v->client) {
    // Infinity asks for no frame, so it is not worth making a client for; an existing client is
    // still told.
    if (v->display == 0 || time == kInfinity) return false;
    v->client = LVDXDisplayLinkRetain(v->display, view_display_link, view);
    if (!v->client) return false;
  }
  return LVDXDisplayLinkSetNextTime(v->client, time);
}

// Whether the GPU draws a surface: the window server must have OpenGL and
// a programmable GPU, and the surface must fit the largest OpenGL surface
// of the displays it lies on (2046 x 2046 for a display that reports
// none). The display facts are kept until the display configuration
// changes.
struct AccelerationFacts {
  uint32_t seed = 0;
  bool valid = false;
  bool gpu = false;
  uint32_t count = 0;
  uint32_t displays[32] = {};
  DXSize largest[32] = {};
  DXSize smallest = {0, 0};
};

bool view_can_be_accelerated_p(DXSConnectionID connection, DXSWindowID window, const DXRect &surface_bounds) {
  static std::mutex lock;
  static AccelerationFacts facts;
  std::lock_guard<std::mutex> hold(lock);
  const uint32_t seed = DXSGetDisplayConfigurationSeed();
  // The facts are shared by all views and queried again only when the configuration seed moves, as
  // when a display is added or changes mode.
  if (!facts.valid || facts.seed != seed) {
    facts = AccelerationFacts{};
    facts.seed = seed;
    facts.valid = true;
    facts.gpu = DXSOperationState(kDXSOperationOpenGL) && DXSOperationState(kDXSOperationProgrammableGPU);
    DXSGetActiveDisplayList(32, facts.displays, &facts.count);
    facts.count = std::min<uint32_t>(facts.count, 32);
    for (uint32_t i = 0; i < facts.count; i++) {
      uint32_t w = 2046, h = 2046;
      // On failure both sides go back to 2046, whatever the call may have written.
      if (!DXSDisplayMaxOpenGLSurface(facts.displays[i], &w, &h)) w = h = 2046;
      facts.largest[i] = DXSizeMake(w, h);
      if (i == 0 || w < facts.smallest.width) facts.smallest.width = w;
      if (i == 0 || h < facts.smallest.height) facts.smallest.height = h;
    }
  }
  if (!facts.gpu) return false;
  const DXSize size = surface_bounds.size;
  // A surface that fits the smallest limits fits every display, so the window's position need not
  // be asked for.
  if (size.width <= facts.smallest.width && size.height <= facts.smallest.height) return true;
  DXRect window_bounds = DXRectNull;
  DXSGetWindowBounds(connection, window, &window_bounds);
  // Surface bounds are relative to the window; adding the window's origin puts them in the same
  // space as the display bounds.
  const DXRect on_screen = DXRectOffset(surface_bounds, window_bounds.origin.x, window_bounds.origin.y);
  bool any = false;
  DXSize fit = {0, 0};
  // Takes the least width and height over the displays touched. With limits of 2046 and 4096, a
  // surface 3000 wide passes if it lies only on the second display and fails if it touches the
  // first. A surface that touches none fails.
  for (uint32_t i = 0; i < facts.count; i++) {
    if (!DXRectIntersectsRect(on_screen, DXSDisplayBounds(facts.displays[i]))) continue;
    if (!any || facts.largest[i].width < fit.width) fit.width = facts.largest[i].width;
    if (!any || facts.largest[i].height < fit.height) fit.height = facts.largest[i].height;
    any = true;
  }
  return any && size.width <= fit.width && size.height <= fit.height;
}

uint32_t view_feature_flags(const ViewRecord *v) {
  uint32_t f = v->renderer_features;
  if (v->flags & kLVViewRendererFeature200) f |= 0x200;
  if (v->flags & kLVViewDeviceDependentFilters) f |= 0x20;
  return f;
}

// Bit 0x1000 is ignored, so 0x1003 gives 16 just as 3 does. An unknown format gives 0, for which
// view_clear_region does nothing.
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
    // Turns a top-down position into a bottom-up row. In a view 100 high, a rectangle at y 10 with
    // height 20 starts at row 100 - (10 + 20) = 70.
    if (!(v->renderer_features & 1)) y = view_bounds.height - (y + r.height);
    // The bitmap can be smaller than the view, so each rectangle is cut to it. One that lies
    // wholly beyond the edge gets a size of 0 or less and is skipped below.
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
      // A separate alpha plane has one byte per pixel, so x is not scaled by the pixel size as it
      // is above.
      if (bitmap.alpha)
        std::memset(static_cast<uint8_t *>(bitmap.alpha) + size_t(row) * bitmap.alpha_rowbytes + size_t(x),
                    flash ? 0xFF : 0, size_t(w));
    }
  }
}

// Clears (or flashes) the parts of the shape inside the view's rectangle
// in the GL drawable, through the scissor.
void view_clear_region_gl(const ViewRecord *v, const DXLDispatch *gl, const LV::Shape *shape, bool flash) {
  // Set only for a flash. The plain clear relies on the transparent black that is GL's default and
  // that this function restores before it returns.
  if (flash) gl->ClearColor(1, 1, 0, 1);
  gl->Enable(kGLScissorTest);
  const LV::Bounds view_bounds(v->rect);
  LV::ShapeIterator it{shape};
  for (LV::Bounds r; it.iterate(r);) {
    if (!r.intersect(view_bounds)) continue;
    int32_t y = r.y - view_bounds.y;
    // The projection puts the view's y axis upwards, as GL's, unless
    // renderer feature bit 0 turns it downwards.
    if (v->renderer_features & 1) y = view_bounds.height - (y + r.height);
    gl->Scissor(r.x - view_bounds.x + v->viewport[0], y + v->viewport[1], r.width, r.height);
    gl->Clear(kGLColorBufferBit);
  }
  gl->Disable(kGLScissorTest);
  gl->ClearColor(0, 0, 0, 0);
}

// The bounds of the shape inside the view's rectangle, in the drawable's
// GL coordinates.
void swap_rectangle(const ViewRecord *v, const LV::Shape *shape, int32_t out[4]) {
  LV::Bounds b;
  shape->get_bounds(b);
  const LV::Bounds view_bounds(v->rect);
  if (!b.intersect(view_bounds)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  int32_t y = b.y - view_bounds.y;
  if (v->renderer_features & 1) y = view_bounds.height - (y + b.height);
  out[0] = b.x - view_bounds.x + v->viewport[0];
  out[1] = y + v->viewport[1];
  out[2] = b.width;
  out[3] = b.height;
}

// Points the GL state at the view's viewport: an orthographic projection
// of its size, y downwards with renderer feature bit 0, upwards otherwise.
void set_viewport(const ViewRecord *v, const DXLDispatch *gl) {
  gl->Viewport(v->viewport[0], v->viewport[1], v->viewport[2], v->viewport[3]);
  gl->MatrixMode(kGLProjection);
  gl->LoadIdentity();
  const double w = v->viewport[2], h = v->viewport[3];
  if (v->renderer_features & 1)
    gl->Ortho(0, w, h, 0, -1, 1);
  else
    gl->Ortho(0, w, 0, h, -1, 1);
  gl->MatrixMode(kGLModelView);
  gl->LoadIdentity();
}

// One frame into the view's device or, without one, through the GPU into
// its surface, with the view's mutex held.
void view_draw(LVViewRef view, ViewRecord *v, double time, const void *timestamp, bool from_link) {
  if (!v->has_window_target() || !v->render_context) return;
  if (!v->device && !v->surface) return;
  DXSDeviceBitmap bitmap{};
  LV::ViewState *state = nullptr;
  DXLContextObj previous = nullptr;
  const DXLDispatch *gl = nullptr;
  if (v->device) {
    const DXRect viewport = DXRectMake(v->viewport[0], v->viewport[1], v->viewport[2], v->viewport[3]);
    if (const DXSError e = DXSDeviceLock(v->device, viewport, (v->flags & kLVViewNoGPU) ? 2 : 3, &bitmap)) {
      std::fprintf(stderr, "LVView: failed to lock device (error %d)\n", int(e));
      return;
    }
    state = LV::view_state_acquire_software();
    if (!state) {
      DXSDeviceUnlock(v->device, nullptr, 0);
      return;
    }
    // The destination's row order follows the feature bits in force when
    // it is set: they go first.
    LVRenderOGLSetFeatureFlags(state->renderer, view_feature_flags(v));
    // The device may lock less than was asked for; the renderer is held to the smaller size so
    // that it does not write past the bitmap.
    const int32_t w = std::min<int32_t>(v->viewport[2], int32_t(bitmap.width));
    const int32_t h = std::min<int32_t>(v->viewport[3], int32_t(bitmap.height));
    // Without a separate alpha plane the colour data and its row size are passed for alpha as
    // well.
    LVRenderSoftwareSetDestination(state->renderer, bitmap.data, long(bitmap.rowbytes),
                                   bits_per_pixel(bitmap.format), bitmap.alpha ? bitmap.alpha : bitmap.data,
                                   long(bitmap.alpha ? bitmap.alpha_rowbytes : bitmap.rowbytes),
                                   int(v->rect.origin.x), int(v->rect.origin.y), w, h);
  } else {
    // Without a device the GPU draws, unless the view may not use it: then
    // there is nothing to draw into.
    if (v->flags & kLVViewNoGPU) return;
    state = LV::view_state_acquire_gl(v->seed, (v->flags & kLVViewPixelFormatVariant) != 0, v->display,
                                      view_feature_flags(v));
    if (!state) return;
    // The frame may be drawn on an application thread through LVViewDraw, whose current context
    // must be the same afterwards.
    previous = DXLGetCurrentContext();
    DXLSetCurrentContext(state->gl_context);
    gl = DXLGetDispatch(state->gl_context);
    // GL states are shared between views. One that last served another target still has that
    // target's surface attached and is pointed at this view's.
    if (state->view_seed != v->seed) {
      if (DXLSetSurface(state->gl_context, v->connection, v->window, v->surface) != kDXLNoError) {
        DXLSetCurrentContext(previous);
        state->mutex.unlock();
        return;
      }
      // Forces the counter comparison below to fail, so the new drawable gets its viewport and
      // projection.
      state->change_counter = 0;
      state->display = v->display;
    }
  }
  // A drawable that last held another view's frame (or another size) is
  // drawn whole.
  bool whole = state->view_seed != v->seed;
  // Stored only now, because the tests above need to see the seed of the last frame.
  state->view_seed = v->seed;
  if (gl) {
    if (state->change_counter != v->change_counter) {
      state->change_counter = v->change_counter;
      DXLUpdateContext(state->gl_context);
      set_viewport(v, gl);
      whole = true;
    }
    // 0 means that no further frame has finished, and the earlier retired seed stays in force.
    if (const uint32_t retired = state->fences.take_retired()) state->retired_seed = retired;
  } else if (state->pending_seed) {
    // Without fences a pending seed is retired at once.
    state->retired_seed = state->pending_seed;
    state->pending_seed = 0;
  }
  // Handed to the update as its first working memory, so the update has to be deleted before this
  // function returns.
  alignas(16) unsigned char arena[4096];
  std::vector<DXRect> rects;
  LV::Render::Update *update = new (std::nothrow)
      LV::Render::Update(arena, sizeof arena, time, timestamp, state->retired_seed, LV::Bounds(v->rect));
  if (update) {
    // Held only while the tree is gathered. LVViewInvalidateRect takes the same lock and is not
    // kept waiting for the rendering.
    v->render_context->lock();
    update->add_context(v->render_context.get());
    v->render_context->unlock();
    const auto u = reinterpret_cast<LVRenderUpdateRef>(update);
    if (gl && whole) update->set_shape(v->rect);
    if (update->shape && !update->shape->is_empty()) {
      if (gl) {
        // The drawable holds the frame before last as a double-buffered
        // one would: both frames' dirty areas are drawn.
        LV::Shape *drawn = update->shape->ref();
        if (v->last_shape) LV::shape_union(&drawn, v->last_shape);
        if (v->last_shape) v->last_shape->unref();
        // Keeps this frame's own area, before set_shape replaces it with the union; otherwise the
        // area would grow from frame to frame. With dirty areas A, B and C in turn, the second
        // frame draws A and B, and the third draws B and C.
        v->last_shape = update->shape->ref();
        if (drawn) {
          update->set_shape(drawn);
          drawn->unref();
        }
      }
      const uint32_t debug = LVGetDebugFlags();
      if (debug & kLVDebugPrintTree) update->print_trees();
      if (gl) LVRenderDXLSetScissorOffset(state->renderer, v->viewport[0], v->viewport[1]);
      state->features = view_feature_flags(v);
      LVRenderOGLSetFeatureFlags(state->renderer, state->features);
      LVRenderOGLSetColorSpace(state->renderer, v->color_space.get());
      LVRenderOGLPrepareUpdateShape(state->renderer, u);
      int32_t swap[4] = {0, 0, 0, 0};
      if (gl) {
        const int32_t interval = (v->flags & kLVViewNoVSync) ? 0 : 1;
        // The interval is remembered per GL state, as the next view to use the state may want
        // another one.
        if (state->swap_interval != interval) {
          DXLSetParameter(state->gl_context, kDXLCPSwapInterval, &interval);
          state->swap_interval = interval;
        }
        swap_rectangle(v, update->shape, swap);
      }
      // Debugging aid: shows the area about to be drawn in a flash colour, for 100 ms unless the
      // no-wait flag is set.
      if (debug & kLVDebugColorFlush) {
        if (gl) {
          view_clear_region_gl(v, gl, update->shape, true);
          DXLSetParameter(state->gl_context, kDXLCPSwapRectangle, swap);
          DXLFlushDrawable(state->gl_context);
        } else {
          view_clear_region(v, bitmap, update->shape, true);
        }
        if (!(debug & kLVDebugColorNoWait)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // Without the clear, the last frame's pixels would show through translucent parts. An opaque
      // view covers its area itself and saves the work.
      if (!(v->flags & kLVViewOpaque)) {
        if (gl)
          view_clear_region_gl(v, gl, update->shape, false);
        else
          view_clear_region(v, bitmap, update->shape, false);
      }
      LVRenderOGLRender(state->renderer, u);
      state->last_use = state->last_collect = update->time;
      if (gl) {
        DXLSetParameter(state->gl_context, kDXLCPSwapRectangle, swap);
        DXLFlushDrawable(state->gl_context);
      } else {
        // The rectangles are copied out because the device is unlocked with them only after the
        // update has been deleted.
        LV::ShapeIterator it{update->shape};
        for (LV::Bounds b; it.iterate(b);) {
          DXRect r;
          b.get_rect(r);
          rects.push_back(DXRectOffset(r, v->viewport[0], v->viewport[1]));
        }
      }
    }
    if (gl)
      state->fences.set_if_free(update->seed);
    else if (state->pending_seed == 0)
      state->pending_seed = update->seed;
    const double next = update->next_time;
    // Software states own no GL context, so the collection of idle states
    // below never reaches them: their caches are collected every frame.
    if (!gl) LVRenderOGLCollect(state->renderer, u);
    // The mutex is held here and view_set_timer takes the timer lock, which fixes the order of the
    // two. A next time of +infinity leaves the link idle until something arms it again.
    view_set_timer(view, v, next);
    if (gl) DXLSetCurrentContext(previous);
    LV::view_states_collect(update->time, u);
    delete update;
  } else if (gl) {
    DXLSetCurrentContext(previous);
  }
  state->mutex.unlock();
  if (v->device) {
    // Comes after the renderer has finished with the bitmap. When nothing was dirty the list is
    // empty.
    DXSDeviceUnlock(v->device, rects.data(), rects.size());
    DXSDeviceSynchronize(v->device, from_link);
    if (v->child_window) DXSFlushSurface(v->connection, v->window, v->surface);
  }
  if (LVGetDebugFlags() & kLVDebugPrintObjects) LVRenderShowStatistics();
}

void view_display_link(const ZVTimeStamp *timestamp, void *info, double time) {
  LVViewRef view = static_cast<LVViewRef>(info);
  ViewRecord *v = rec(view);
  if (!v) return;
  std::lock_guard<std::mutex> hold(v->mutex);
  view_draw(view, v, time, timestamp, true);
  // Counted even when view_draw found nothing to draw into, so that a waiting LVViewDraw returns
  // rather than running into its time limit.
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
  // Gives the references back when a thread ends between LVViewBeginDraw and LVViewEndDraw.
  ~DeferredList() {
    for (const Deferred &d : records) BQRelease(d.view);
  }
};
// Per thread, so one thread's begin and end do not defer the draws of another, and the list needs
// no lock.
thread_local DeferredList view_async;

// Waits (the mutex held) until the frame counter moves past `counter`, for
// at most 5 refresh periods: a display link that stopped would otherwise
// leave the caller waiting for ever. False when the wait timed out.
bool wait_for_frame(ViewRecord *v, std::unique_lock<std::mutex> &lock, uint32_t counter) {
  // About 83 ms, counted at 60 Hz whatever the display's real rate is.
  const auto limit = std::chrono::duration<double>(5.0 / 60.0);
  v->waiters++;
  // Releases the mutex while waiting, which the display link callback needs in order to draw. If a
  // frame has come since `counter` was read, it returns at once.
  const bool moved = v->cond.wait_for(lock, limit, [&] { return v->frame_counter != counter; });
  v->waiters--;
  return moved;
}

// Takes the client out under the timer lock but releases it outside, so that a callback arming the
// timer at that moment is not held up by the release.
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
  // Also correct after an explicit LVViewDestroy: the second call finds the layers and contexts
  // already gone.
  LVViewDestroy(view);
  ViewRecord *v = static_cast<ViewRecord *>(BQRuntimeGetInstanceData(object));
  if (v->last_shape) v->last_shape->unref();
  v->~ViewRecord();
  // fetch_sub returns the count before the subtraction, so 1 means that this was the last view.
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
  // The first view gets seed 1, which leaves 0 as the answer for no view in LVViewTestGetSeed.
  v->seed = ++view_seed;
  v->color_space = Ref<DXColorSpace>::adopt(DXColorSpaceCreateDeviceRGB().leak());
  view_count.fetch_add(1);
  return view;
}

// Tells three cases apart. With nothing changed it only makes sure of the context; with new
// geometry alone it keeps the device and seed; with a new connection, window, surface or flags it
// rebuilds the device and takes a new seed. Zero connection and window detach the view.
void LVViewUpdate(LVViewRef view, DXSConnectionID connection, DXSWindowID window, DXSSurfaceID surface,
                  int32_t origin_x, int32_t origin_y, DXRect rect, uint32_t flags) {
  ViewRecord *v = rec(view);
  if (!v) return;
  flags |= global_view_flags.load() | debug_view_flags.load();
  DXRect surface_bounds = DXRectNull;
  if (connection && window && surface) DXSGetSurfaceBounds(connection, window, surface, &surface_bounds);
  // A layer surface would have the window server draw the tree; this
  // platform's draws none, so such views draw themselves in software.
  if (connection && window && surface && !DXRectIsNull(rect) &&
      ((flags & (kLVViewNoGPU | kLVViewLayerSurface)) ||
       !view_can_be_accelerated_p(connection, window, surface_bounds)))
    flags |= kLVViewSoftware;

  std::unique_lock<std::mutex> lock(v->mutex);
  DXRect window_bounds = DXRectNull;
  uint32_t display = 0;
  if (connection && window) {
    DXSGetWindowBounds(connection, window, &window_bounds);
    uint32_t displays[32], count = 0;
    DXSGetDisplaysWithRect(window_bounds, 32, displays, &count);
    // A window across two displays may hold a surface that lies on just one of them. The narrower
    // question then still finds a single display for the link to follow.
    if (surface && count > 1)
      DXSGetDisplaysWithRect(DXRectOffset(surface_bounds, window_bounds.origin.x, window_bounds.origin.y), 32,
                             displays, &count);
    display = count == 1 ? displays[0] : 0;
  }
  // A display of 0, meaning none or several, does not count as a change by itself.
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
  // Released only after the mutex is unlocked further down, since the client's callback takes that
  // same mutex.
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
  // Makes the GL state update its context and viewport at the next frame and draw the whole view.
  v->change_counter++;
  if (connection == v->connection && window == v->window && surface == v->surface && flags == v->flags) {
    if (v->child_window) DXSSetWindowShape(connection, v->child_window, DXRectMake(0, 0, surface_bounds.size.width,
                                                                                   surface_bounds.size.height));
  } else {
    // The old target is taken apart from the top: first the device, then the surface's binding,
    // then the child window. This uses the old connection, window and surface, so it comes before
    // the new ones are stored.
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
      // If no child window can be made, the device below is created over the window itself.
      if ((flags & kLVViewSoftware) && surface &&
          DXSNewChildWindow(connection, window, DXRectMake(0, 0, surface_bounds.size.width, surface_bounds.size.height),
                            (flags & kLVViewOpaque) != 0, &v->child_window) == kDXSErrorSuccess)
        DXSBindSurface(connection, window, surface, v->child_window);
      // Without the software flag there is no device, and view_draw goes through the GPU.
      if (flags & kLVViewSoftware) v->device = DXSDeviceCreate(connection, v->child_window ? v->child_window : window);
    }
  }
  const bool has_window = v->has_window_target();
  lock.unlock();
  view_set_timer(view, v, has_window ? 0 : kInfinity);
  LVDXDisplayLinkRelease(dropped);
  LVTransaction::begin();
  // The layer takes the view's new frame at once instead of animating towards it.
  LVTransaction::setDisableActions(true);
  if (v->layer) v->layer->setFrame(rect);
  LVTransaction::commit();
  if (v->bq_layer) LVBQLayerSetFrame(v->bq_layer, rect);
  if (has_window) LVViewInvalidateRect(view, rect);
  lock.lock();
  // The mutex was free in the meantime and another thread may have changed the flags; otherwise
  // this finds the right context and does nothing.
  view_ensure_context(view, v);
}

// A view shows either a layer or a base-library layer. This function and LVBQViewSetLayer each
// clear the other's layer first, and because at most one is set, their calls to each other end
// after one step.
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
  // Set before the context is made, so that the view gets a base-library one. Unlike a view from
  // LVViewCreate, it has its context before the first LVViewUpdate.
  v->bq_view = true;
  view_ensure_context(view, v);
  return view;
}

void LVBQViewSetLayer(LVViewRef view, LVBQLayerRef layer) {
  ViewRecord *v = rec(view);
  if (!v || v->bq_layer == layer) return;
  if (v->layer) LVViewSetLayer(view, nullptr);
  // The view holds its own reference to the base-library layer, given up here or in LVViewDestroy.
  if (v->bq_layer) BQRelease(v->bq_layer);
  v->bq_layer = layer;
  if (layer) {
    BQRetain(layer);
    LVBQLayerSetFrame(layer, v->rect);
  }
  std::lock_guard<std::mutex> hold(v->mutex);
  if (v->bq_context) LVBQContextSetLayer(v->bq_context, layer);
}

// The result is borrowed: the caller gets no reference of its own.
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

// Null until a context has been made, and for a base-library view. A change of flags can replace
// the context, so a kept pointer may go stale.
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
  // What is on screen was drawn in the old colour space, so the whole view is marked dirty and a
  // frame is asked for.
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

// Replaces the whole set. A view takes it up at its next LVViewUpdate, where it can add flags but
// not remove those the caller passes.
void LVViewSetGlobalFlags(uint32_t flags) { global_view_flags.store(flags); }
uint32_t LVViewGetGlobalFlags(void) { return global_view_flags.load(); }

// Cuts the rectangle to the view: in a view of 100 x 100 at 0, 0, a rectangle of 20 x 20 at 90, 90
// marks only 10 x 10. It does not set the timer itself, so a caller that needs a frame does that
// too.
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
  // Read before the timer is armed, so that a frame drawn right after arming already counts as the
  // one asked for.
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
  // Reached when no link can run or its frame did not come in time. Only here are the caller's
  // time and time stamp used; a frame from the link has its own.
  view_draw(view, v, time, timestamp, false);
}

// Until LVViewEndDraw, draws on this thread that have a running link only arm it and are noted
// down. Several views can then be waited for together rather than one refresh after another.
void LVViewBeginDraw(void) { view_async.open = true; }

void LVViewEndDraw(bool wait) {
  std::vector<Deferred> records;
  // The list is emptied and closed before the loop, so a draw made meanwhile cannot add to the
  // records being walked.
  records.swap(view_async.records);
  view_async.open = false;
  for (const Deferred &d : records) {
    if (wait)
      if (ViewRecord *v = rec(d.view)) {
        std::unique_lock<std::mutex> lock(v->mutex);
        // Without `wait` this is skipped, and the frames still come from the links already armed.
        if (!wait_for_frame(v, lock, d.counter)) view_draw(d.view, v, LVCurrentMediaTime(), nullptr, false);
      }
    // May drop the last reference and finalize the view, so it stands outside the block that holds
    // the view's mutex.
    BQRelease(d.view);
  }
}

// Lets go of the layers, contexts, timer and window, while the record itself stays until the last
// reference to the view goes.
void LVViewDestroy(LVViewRef view) {
  ViewRecord *v = rec(view);
  if (!v) return;
  v->layer = nullptr;
  if (v->bq_layer) BQRelease(v->bq_layer);
  v->bq_layer = nullptr;
  {
    std::lock_guard<std::mutex> hold(v->mutex);
    LVTransaction::begin();
    view_drop_context(view, v);
    LVTransaction::commit();
    // Set under the same lock that dropped the context, so no other thread can make a new one in
    // between.
    v->destroyed = true;
  }
  // With the render context gone, view_set_timer refuses to make a client, so the one dropped here
  // is not replaced.
  drop_client(v);
  // Moving to a null target releases the device and the child window along the usual path.
  LVViewUpdate(view, 0, 0, 0, 0, 0, DXRectNull, 0);
}

void LVViewSetCallbacks(const void *) {
  static std::atomic<bool> logged{false};
  // exchange lets just one caller print, even when several threads arrive together.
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

int LVViewTestGetStateCount(void) { return LV::view_states_count(); }

// Runs the collection that view_draw does after a frame, at a time of the caller's choosing and
// without an update.
void LVViewTestCollectStates(double time) { LV::view_states_collect(time, nullptr); }
}
