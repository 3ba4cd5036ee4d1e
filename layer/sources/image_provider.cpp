// Image providers, the client side: the object and its commands, signals
// from the render side, and the workers that draw the tiles it asks for.

#include "layer/sources/image_provider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/display/layer_display.h"
#include "layer/model/render_value.h"
#include "layer/transaction/callback_timer.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "platform/boquel/type_registry.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/razador/array.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "render/context/context.h"
#include "render/images/image_provider.h"
#include "render/images/tiled_texture.h"
#include "render/objects/proxy.h"
#include "server/render_client.h"
#include "server/render_services.h"
#include "toolkit/dispatch_group.h"
#include "toolkit/thread.h"

// Supplies a large image to the render side tile by tile, holding the client object, its commands
// and its drawing workers. A signal sets a provider's demand and starts workers, which pick the
// listed provider with the highest demand, ask its bound context for a tile, run the callback and
// flush the transaction. Tiles set before the first commit wait in the provider; that commit binds
// it to a context and sends a create command followed by those tiles. The spin lock guards layers
// and pending tiles, the global provider mutex the list, the demand and the callback.
struct LZAreraProviderObject : public MRObject, public BQTypeIdentified {
  MR_DECLARE_CLASS(LZAreraProviderObject, MRObject)

 public:
  LZAreraProviderObject() = default;
  ~LZAreraProviderObject() override;
  BQTypeID bqTypeID() const override { return LZAreraProviderGetTypeID(); }
  Ref<MRString> description() const override {
    return MRString::stringWithFormat("<LZAreraProvider %p: %u x %u>", static_cast<const void *>(this), width,
                                      height);
  }

  sys::SpinLock lock;  // the layer list and the pending tiles
  // Local id of the context whose commit last created the provider; 0 until then. While it is 0,
  // tiles are stored and size changes stay in the fields, with no command sent.
  uint32_t bound_context = 0;
  // Plain pointers without a reference: a layer has to be removed before it is freed, or changed()
  // would retain a dead one.
  std::vector<LVLayer *> layers;
  std::vector<Ref<MRArray>> pending;
  // Under the provider mutex (global).
  uint32_t needed = 0;
  LZAreraProviderCallback callback = nullptr;
  void *info = nullptr;
  bool listed = false;
  std::atomic<int32_t> busy{0};
  std::mutex mutex;
  std::condition_variable cond;
  uint32_t flags = 0;
  uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0, levels = 0, bias = 0;
  float fade = 0;
};

namespace {

// The providers that have a callback (each retained while listed) and the
// worker counts. A mutex, not a spin lock: workers ask the render side
// which tile is next (a blocking call) with it released.
std::mutex &provider_mutex() {
  // Allocated and not destroyed, so that a worker still running while the process exits finds a
  // valid mutex.
  static std::mutex *m = new std::mutex;
  return *m;
}
std::vector<LZAreraProviderObject *> provider_list;
int32_t provider_bg_thread_count = 0;
int32_t provider_main_thread_count = 0;

enum : int32_t { kCreate = 13, kSetImageSize = 14, kSetSubImage = 15, kInvalidate = 16 };

// The address serves as the id: it is unique while the object lives, and LZAreraProviderSignal
// compares it without dereferencing it.
uint64_t id_of(const LZAreraProviderObject *p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

Ref<MRArray> int_array(std::initializer_list<int32_t> values) {
  Ref<MRMutableArray> array = MRMutableArray::array();
  for (int32_t v : values) array->addObject(MRNumber::numberWithInt(v).get());
  return array;
}

void *provider_render_value(MRObject *self, MRSelector) {
  return LZAreraProviderCopyRenderValue(static_cast<LZAreraProviderRef>(self)).leak();
}

// The level size: the full size shifted right by (level - bias), left when
// that is negative; 0 at or past the level count and when the shift would
// pass 32 bits.
uint32_t lod_size(uint32_t size, uint32_t levels, uint32_t bias, int32_t level) {
  // With size 1000, 5 levels and bias 1, level 0 gives 2000, level 1 gives 1000, level 3 gives 250
  // and level 5 gives 0. A right shift rounds down and can reach 0.
  if (level < 0 || uint32_t(level) >= levels) return 0;
  const int64_t d = int64_t(level) - int64_t(bias);
  if (d >= 0) return d < 32 ? size >> d : 0;
  if (-d >= 32) return 0;
  // Widened first, since the result may pass 32 bits: 3000000000 shifted left by 1 is 6000000000,
  // which is reported as 0.
  const uint64_t v = uint64_t(size) << -d;
  return v > UINT32_MAX ? 0 : uint32_t(v);
}

void changed(LZAreraProviderObject *p) {
  std::vector<LVLayer *> layers;
  {
    std::lock_guard<sys::SpinLock> hold(p->lock);
    // Retained under the lock and used after it: a layer removed meanwhile stays alive for the
    // loop below, and the calls into the layer code run without the spin lock held.
    for (LVLayer *layer : p->layers) layers.push_back(LVLayerRetain(layer));
  }
  for (LVLayer *layer : layers) {
    LVLayerSetContentsChangedInTransaction(layer);
    LVLayerRelease(layer);
  }
}

void queue_command(LZAreraProviderObject *p, int32_t kind, MRArray *values) {
  LV::Transaction::add_command(kind, p->bound_context, id_of(p), values);
}

void worker(int32_t *counter);

void background_worker(void *) { worker(&provider_bg_thread_count); }
void main_thread_worker(double, void *) { worker(&provider_main_thread_count); }

// Starts the workers a signal needs; under the provider mutex.
void start_workers(LZAreraProviderObject *p) {
  if (!p->callback) return;
  if (!(p->flags & 2)) {
    // Counting before the dispatch, under the mutex, keeps signals in quick succession from
    // starting more workers than there are processors. A worker that finds nothing to do takes
    // itself off the count.
    while (provider_bg_thread_count < x_cpu_count()) {
      provider_bg_thread_count++;
      LV::DispatchGroup::call_async(background_worker, nullptr);
    }
  } else if (provider_main_thread_count == 0) {
    provider_main_thread_count++;
    LV::call_at_time(main_thread_worker, 0, nullptr);
  }
}

// The next tile the render side wants of the provider, asked of its bound
// context with the provider mutex released.
bool ask_needed(LZAreraProviderObject *p, uint32_t bound, int32_t *level, int32_t *x, int32_t *y, uint32_t *seed,
                bool *context_gone) {
  *context_gone = false;
  LV::GenericContext *context = LV::GenericContext::retain_context_with_id(bound);
  if (!context) {
    *context_gone = true;
    return false;
  }
  bool needed = false;
  // A render context in this process is asked directly, with its lock held. Otherwise the question
  // goes over the server port, where a result of 0 means that a tile was named.
  if (Ref<LV::Render::Context> render = context->retain_render_context()) {
    std::lock_guard<LV::Render::Context> hold(*render);
    needed = LV::Render::ImageProvider::needed_subimage(render.get(), id_of(p), level, x, y, seed);
  } else if (const mach_port_t port = context->server_port()) {
    int32_t s = 0;
    needed = _LVSImageProviderGetNeededSubImage(port, context->client_id(), id_of(p), level, x, y, &s) == 0;
    *seed = uint32_t(s);
  } else {
    *context_gone = true;
  }
  context->release();
  return needed;
}

// Draws tiles until no listed provider has demand. The provider mutex is held at the top of the
// loop, so each path back to it must have locked it again. Leaving lowers the count in the same
// locked step as the failed search, so a signal that arrives later sees the lower count and can
// start a new worker.
void worker(int32_t *counter) {
  std::unique_lock<std::mutex> hold(provider_mutex());
  for (;;) {
    LZAreraProviderObject *best = nullptr;
    // The demand value doubles as priority: among 1, 4 and 2 the provider with 4 is served first,
    // and on a tie the earlier one in the list.
    for (LZAreraProviderObject *p : provider_list)
      if (p->callback && p->needed != 0 && (!best || p->needed > best->needed)) best = p;
    if (!best) {
      (*counter)--;
      return;
    }
    // Keeps the provider alive while the mutex is released, when LZAreraProviderSetCallback may
    // drop the list's reference.
    Ref<LZAreraProviderObject> p(best);
    const uint32_t seen = p->needed;
    const uint32_t bound = p->bound_context;
    hold.unlock();
    int32_t level = 0, x = 0, y = 0;
    uint32_t seed = 0;
    bool gone = false;
    const bool needed = bound && ask_needed(p.get(), bound, &level, &x, &y, &seed, &gone);
    if (!needed) {
      hold.lock();
      // A signal that came meanwhile is kept.
      if (p->needed == seen) p->needed = 0;
      continue;
    }
    hold.lock();
    // Read again, as the callback may have been cleared while the tile was being asked for.
    // Raising busy before the mutex is released closes the gap: LZAreraProviderSetCallback either
    // clears the callback first or sees the count and waits.
    LZAreraProviderCallback callback = p->callback;
    void *info = p->info;
    if (!callback) continue;
    p->busy.fetch_add(1, std::memory_order_acq_rel);
    hold.unlock();
    // Run without the mutex, so that signals and other workers go on during slow drawing.
    callback(p.get(), level, x, y, seed, info);
    if (p->busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Taking this mutex between the decrement and the notice keeps the wakeup from falling
      // between the waiter's test and its sleep.
      std::lock_guard<std::mutex> wake(p->mutex);
      p->cond.notify_all();
    }
    // The tile goes out at once.
    if (LV::Transaction *t = LV::Transaction::get()) t->flush();
    hold.lock();
  }
}

void signal_provider(LZAreraProviderObject *p, uint32_t flags) {
  std::lock_guard<std::mutex> hold(provider_mutex());
  p->needed = flags;
  start_workers(p);
}

}  // namespace

MR_DEFINE_CLASS(LZAreraProviderObject, MRObject, [](MRClass *cls) {
  cls->addMethod(LV::copyRenderValueSelector(), &provider_render_value);
})

LZAreraProviderObject::~LZAreraProviderObject() {
  pending.clear();
  LV::Transaction::add_deleted_id(id_of(this));
}

extern "C" {

BQTypeID LZAreraProviderGetTypeID(void) {
  static const BQTypeID id = bq::typeIDForClass(LZAreraProviderObject::classRecord());
  return id;
}

uint32_t LZAreraProviderMaxLOD(uint32_t width, uint32_t height) {
  const uint32_t side = std::min(width, height);
  if (side == 0) return 0;
  return uint32_t(LV::Render::TiledTexture::max_lod(width, height));
}

LZAreraProviderRef LZAreraProviderCreate(uint32_t width, uint32_t height, uint32_t tile_width, uint32_t tile_height,
                                         uint32_t levels, uint32_t bias, uint32_t flags, double fade) {
  // A zero side has no level at all.
  if (width == 0 || height == 0 || tile_width == 0 || tile_height == 0) return nullptr;
  // Caps the levels by the smaller side. For 1024 x 512 the limit is 10, so 14 levels with bias 2
  // become 12: the two enlarged levels come on top.
  const uint32_t max = LZAreraProviderMaxLOD(width, height);
  if (max < levels - bias) levels = max + bias;
  Ref<LZAreraProviderObject> p = MRMake<LZAreraProviderObject>();
  p->width = width;
  p->height = height;
  p->tile_width = tile_width;
  p->tile_height = tile_height;
  p->levels = levels;
  p->bias = bias;
  p->flags = flags;
  p->fade = float(fade);
  return p.leak();
}

MRObject *LZAreraProviderGetObject(LZAreraProviderRef p) { return p; }

LZAreraProviderRef LZAreraProviderFromObject(MRObject *object) {
  return object && object->isKindOfClass(LZAreraProviderObject::classRecord())
             ? static_cast<LZAreraProviderRef>(object)
             : nullptr;
}

void LZAreraProviderRelease(LZAreraProviderRef p) {
  if (!p) return;
  p->release();
}

uint32_t LZAreraProviderGetFlags(LZAreraProviderRef p) { return p ? p->flags : 0; }
uint32_t LZAreraProviderGetImageWidth(LZAreraProviderRef p) { return p ? p->width : 0; }
uint32_t LZAreraProviderGetImageHeight(LZAreraProviderRef p) { return p ? p->height : 0; }
uint32_t LZAreraProviderGetSubImageWidth(LZAreraProviderRef p) { return p ? p->tile_width : 0; }
uint32_t LZAreraProviderGetSubImageHeight(LZAreraProviderRef p) { return p ? p->tile_height : 0; }
uint32_t LZAreraProviderGetLODCount(LZAreraProviderRef p) { return p ? p->levels : 0; }
uint32_t LZAreraProviderGetLODBias(LZAreraProviderRef p) { return p ? p->bias : 0; }

uint32_t LZAreraProviderGetLODWidth(LZAreraProviderRef p, int32_t level) {
  return p ? lod_size(p->width, p->levels, p->bias, level) : 0;
}

uint32_t LZAreraProviderGetLODHeight(LZAreraProviderRef p, int32_t level) {
  return p ? lod_size(p->height, p->levels, p->bias, level) : 0;
}

DXSize LZAreraProviderGetLODScale(LZAreraProviderRef p, int32_t level) {
  if (!p || p->width == 0 || p->height == 0) return DXSize{0, 0};
  return DXSize{double(LZAreraProviderGetLODWidth(p, level)) / p->width,
                double(LZAreraProviderGetLODHeight(p, level)) / p->height};
}

void LZAreraProviderSetImageSize(LZAreraProviderRef p, uint32_t width, uint32_t height) {
  if (!p || (p->width == width && p->height == height)) return;
  p->width = width;
  p->height = height;
  // An unbound provider needs no command, because the create command reads the fields when it is
  // built.
  if (p->bound_context) queue_command(p, kSetImageSize, int_array({int32_t(width), int32_t(height)}).get());
}

void LZAreraProviderInvalidate(LZAreraProviderRef p, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!p) return;
  {
    std::lock_guard<sys::SpinLock> hold(p->lock);
    p->pending.clear();
  }
  if (p->bound_context) queue_command(p, kInvalidate, int_array({x, y, width, height}).get());
}

void LZAreraProviderSetSubImage(LZAreraProviderRef p, int32_t level, int32_t x, int32_t y, MRObject *image,
                                uint32_t flags) {
  LZAreraProviderSetSubImageWithSeed(p, level, x, y, image, flags, 0);
}

void LZAreraProviderSetSubImageWithSeed(LZAreraProviderRef p, int32_t level, int32_t x, int32_t y, MRObject *image,
                                        uint32_t flags, uint32_t seed) {
  if (!p) return;
  Ref<MRMutableArray> array = MRMutableArray::array();
  array->addObject(MRNumber::numberWithInt(level).get());
  array->addObject(MRNumber::numberWithInt(x).get());
  array->addObject(MRNumber::numberWithInt(y).get());
  array->addObject(image ? image : MRNull::null());
  array->addObject(MRNumber::numberWithInt(int32_t(flags)).get());
  array->addObject(MRNumber::numberWithInt(int32_t(seed)).get());
  bool bound;
  {
    // The test and the push are one step against LZAreraProviderCopyRenderValue, which takes the
    // list and sets bound_context under the same lock. Otherwise a tile could be stored just after
    // the list was taken and stay behind.
    std::lock_guard<sys::SpinLock> hold(p->lock);
    bound = p->bound_context != 0;
    if (!bound) p->pending.push_back(array);
  }
  if (bound) queue_command(p, kSetSubImage, array.get());
  changed(p);
}

void LZAreraProviderAddLayer(LZAreraProviderRef p, LVLayer *layer) {
  if (!p || !layer) return;
  std::lock_guard<sys::SpinLock> hold(p->lock);
  if (std::find(p->layers.begin(), p->layers.end(), layer) == p->layers.end()) p->layers.push_back(layer);
}

void LZAreraProviderRemoveLayer(LZAreraProviderRef p, LVLayer *layer) {
  if (!p) return;
  std::lock_guard<sys::SpinLock> hold(p->lock);
  p->layers.erase(std::remove(p->layers.begin(), p->layers.end(), layer), p->layers.end());
}

void LZAreraProviderSetCallback(LZAreraProviderRef p, LZAreraProviderCallback callback, void *info) {
  if (!p) return;
  LV::Render::set_provider_deliver_signal(&LZAreraProviderSignal);
  bool unlisted = false;
  {
    std::lock_guard<std::mutex> hold(provider_mutex());
    if (callback && !p->listed) {
      p->retain();
      provider_list.push_back(p);
      p->listed = true;
    } else if (!callback && p->listed) {
      provider_list.erase(std::remove(provider_list.begin(), provider_list.end(), p), provider_list.end());
      p->listed = false;
      unlisted = true;
    }
    p->callback = callback;
    p->info = info;
    if (callback && p->needed) start_workers(p);
  }
  if (unlisted) {
    // The info may be freed once this returns: wait for running callbacks.
    std::unique_lock<std::mutex> wait(p->mutex);
    // Once the callback is cleared, workers read null under the provider mutex and start no new
    // call, so the count falls to 0 as the running ones return. The list's reference is dropped
    // after the wait, because the mutex and condition are part of the object.
    p->cond.wait(wait, [&] { return p->busy.load(std::memory_order_acquire) == 0; });
    wait.unlock();
    p->release();
  }
}

void LZAreraProviderSignal(uint64_t provider_id, uint32_t flags) {
  Ref<LZAreraProviderObject> found;
  {
    // An id that is not in the list is ignored. The mutex is released before signal_provider,
    // which locks it again and would otherwise block on itself.
    std::lock_guard<std::mutex> hold(provider_mutex());
    for (LZAreraProviderObject *p : provider_list)
      if (id_of(p) == provider_id) found = Ref<LZAreraProviderObject>(p);
  }
  if (found) signal_provider(found.get(), flags);
}

}  // extern "C"

Ref<LV::Render::Object> LZAreraProviderCopyRenderValue(LZAreraProviderRef p) {
  if (!p || !LV::Transaction::get()) return nullptr;
  LV::GenericContext *generic = LV::GenericContext::committing_context();
  if (!generic) return nullptr;
  const uint32_t local = generic->local_id();
  // True on the first commit and again when the provider is shown in another context, which then
  // gets its own create command.
  if (p->bound_context != local) {
    // Created in this commit, before the layer that shows it, so that the
    // layer's contents finds the provider.
    LV::Context *context = generic->layer_context();
    const int32_t fade_fixed = [&] {
      // 16.16 fixed point, saturated; a fade that is not a number is 0.
      const double f = double(p->fade) * 65536.0;
      // A fade of 0.25 becomes 16384; a negative one becomes 0, and 32768 or more becomes
      // INT32_MAX.
      if (!(f > 0)) return 0;
      return f >= double(INT32_MAX) ? INT32_MAX : int32_t(f);
    }();
    Ref<MRArray> create = int_array({int32_t(p->width), int32_t(p->height), int32_t(p->tile_width),
                                     int32_t(p->tile_height), int32_t(p->levels), int32_t(p->bias), fade_fixed});
    std::vector<Ref<MRArray>> tiles;
    {
      std::lock_guard<sys::SpinLock> hold(p->lock);
      tiles.swap(p->pending);
      p->bound_context = local;
    }
    // The create command goes first, because the tiles name the provider by the id it introduces.
    LV::commit_command(context, kCreate, id_of(p), create.get());
    for (const Ref<MRArray> &tile : tiles) LV::commit_command(context, kSetSubImage, id_of(p), tile.get());
  }
  Ref<LV::Render::Proxy> proxy = LV::Render::Proxy::new_proxy(LV::Render::Proxy::kKindContextObject, id_of(p));
  return proxy;
}

extern "C" {


uint32_t LZAreraProviderGetPendingCount(LZAreraProviderRef p) {
  if (!p) return 0;
  std::lock_guard<sys::SpinLock> hold(p->lock);
  return uint32_t(p->pending.size());
}
}
