// Image queues, the producer side: the shared block, buffers, insertion,
// collection with release callbacks, and the timing the render side wrote.

#include "layer/sources/image_queue.h"

#include <pthread.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "layer/commit/context.h"
#include "layer/model/render_value.h"
#include "layer/sources/image_queue_object.h"
#include "platform/libsystem/log.h"
#include "platform/razador/string.h"
#include "render/images/pixel_buffer.h"
#include "render/images/pixel_format.h"
#include "render/images/surface.h"

using namespace LV::Render;
using namespace LV::Render::queue_block;

namespace {

// Feeds images to the render side through a block of shared memory made of a header and a fixed
// number of slots. The producer keeps a private record beside each slot; insertion fills a free
// one and publishes it, the render side marks its state, and collection frees finished slots and
// runs their release callbacks. The queue's spin lock guards slots, registered buffers and context
// ids, and is released before callbacks and server messages. Making the render value ties the
// queue to the committing context and sends a remote one the buffers. Invalidation takes the block
// away, after which slot operations find no valid view.
void *queue_render_value(MRObject *self, MRSelector) {
  return LZAreraQueueCopyRenderValue(static_cast<LZAreraQueueRef>(self)).leak();
}

}  // namespace

MR_DEFINE_CLASS(LZAreraQueueObject, MRObject, [](MRClass *cls) {
  cls->addMethod(LV::copyRenderValueSelector(), &queue_render_value);
})

namespace {

// What a callback needs from a slot, copied under the lock so that the slot can be free again
// before the callback runs.
struct Released {
  uint32_t kind;
  uint64_t id;
  double time;
  LZAreraQueueReleaseCallback callback;
  void *info;
  LZAreraQueueReleasedImageInfo part;
};

pthread_key_t release_key;
std::once_flag release_key_once;

bool log_frames() {
  static const bool on = [] {
    const char *v = getenv("LV_LOG_IMAGE_QUEUE_FRAMES");
    return v && atoi(v) != 0;
  }();
  return on;
}

// Frees a slot the render side is done with (or every slot at
// invalidation); under the queue's lock.
void release_slot(LZAreraQueueObject *q, const View &v, uint32_t index, std::vector<Released> *out) {
  LZAreraQueueObject::Slot &slot = q->slots[index];
  uint8_t *s = v.slot(index);
  if (slot.plexa) {
    PlexaDecrementUseCount(slot.plexa);
    PlexaRelease(slot.plexa);
    slot.plexa = nullptr;
  }
  if (slot.callback) {
    Released r{};
    r.kind = slot.kind;
    r.id = slot.id;
    r.time = v.load_double(s + kSlotTime);
    r.callback = slot.callback;
    r.info = slot.info;
    r.part.display_count = v.load32(s + kSlotDisplayCount);
    r.part.display_time = v.load_double(s + kSlotDisplayTime);
    r.part.flushed = v.load32(s + kSlotState) == kStateFlushed;
    r.part.display_host_time = v.load64(s + kSlotDisplayHostTime);
    out->push_back(r);
  }
  slot = LZAreraQueueObject::Slot{};
  std::atomic_thread_fence(std::memory_order_seq_cst);
  v.store32(s + kSlotKind, kKindFree);
}

// Must be called with q->lock released: a callback may insert or collect on the same queue, which
// takes that lock.
void run_callbacks(LZAreraQueueObject *q, std::vector<Released> &released) {
  if (released.empty()) return;
  std::call_once(release_key_once, [] { pthread_key_create(&release_key, nullptr); });
  // A callback that collects again runs this function nested on the same thread; restoring the
  // earlier value lets the outer callback still find its own info.
  void *previous = pthread_getspecific(release_key);
  for (Released &r : released) {
    if (log_frames())
      x_log("LZAreraQueue %p: frame %f (%llx) used %d: %f (%llx)\n", static_cast<void *>(q), r.time,
            (unsigned long long)r.id, int(r.part.display_count), r.part.display_time,
            (unsigned long long)r.part.display_host_time);
    pthread_setspecific(release_key, &r.part);
    r.callback(r.kind, r.id, r.info);
  }
  pthread_setspecific(release_key, previous);
}

Ref<Texture> producer_copy_texture(void *queue, uint64_t id) {
  return LZAreraQueueCopyTexture(static_cast<LZAreraQueueRef>(queue), id);
}

// Surfaces this producer handed over: registered as buffers or held by a
// slot.
PlexaRef producer_copy_surface(void *queue, uint32_t id) {
  auto *q = static_cast<LZAreraQueueObject *>(queue);
  std::lock_guard<sys::SpinLock> hold(q->lock);
  // Slots come first: one may hold a surface that was inserted by its id without being registered,
  // or whose buffer has since been deleted. The caller gets its own reference.
  for (const auto &slot : q->slots)
    if (slot.plexa && PlexaGetID(slot.plexa) == id) return PlexaRetain(slot.plexa);
  for (const auto &entry : q->buffers)
    if (entry.second->type() == kTypeSurface) {
      auto *s = static_cast<Surface *>(entry.second.get());
      if (s->plexa() && s->surface_id() == id) return s->retain_plexa();
    }
  return nullptr;
}

const ImageQueueProducer kProducerOps = {producer_copy_texture, producer_copy_surface};

uint64_t register_texture(LZAreraQueueObject *q, Ref<Texture> texture) {
  if (!texture) return 0;
  // The address is a unique id as long as the map below holds the texture, and 0 stays free to
  // mean failure.
  const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(texture.get()));
  uint32_t local = 0, client = 0;
  mach_port_t port = MACH_PORT_NULL;
  bool remote = false;
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    q->buffers[id] = texture;
    remote = q->remote;
    local = q->local_id;
    client = q->client_id;
    port = q->server_port;
  }
  // Sent after the lock is released, with the ids copied under it. A buffer registered before the
  // queue is bound is sent later by LZAreraQueueCopyRenderValue, which takes the whole map.
  if (remote) LV::Sources::commit_buffers(local, client, port, {texture}, {});
  return id;
}

}  // namespace

// Images still in slots get their release callbacks here, and the render queue loses its plain
// pointer to this object.
LZAreraQueueObject::~LZAreraQueueObject() { LZAreraQueueInvalidate(this); }

BQTypeID LZAreraQueueObject::bqTypeID() const { return LZAreraQueueGetTypeID(); }

Ref<MRString> LZAreraQueueObject::description() const {
  return MRString::stringWithFormat("<LZAreraQueue %p>", static_cast<const void *>(this));
}

View LZAreraQueueObject::view() const {
  return shmem ? View::of(shmem->data(), shmem->size()) : View{nullptr, 0, false};
}

extern "C" {

BQTypeID LZAreraQueueGetTypeID(void) {
  static const BQTypeID id = bq::typeIDForClass(LZAreraQueueObject::classRecord());
  return id;
}

LZAreraQueueRef LZAreraQueueCreate(uint32_t width, uint32_t height, uint32_t capacity) {
  if (capacity == 0) capacity = kDefaultCapacity;
  if (capacity > (UINT32_MAX - kHeaderSize) / kSlotSize) return nullptr;
  Ref<Shmem> block = Shmem::new_shmem(block_size(capacity));
  if (!block) return nullptr;
  Ref<LZAreraQueueObject> q = MRMake<LZAreraQueueObject>();
  q->width = width;
  q->height = height;
  q->capacity = capacity;
  q->slots.resize(capacity);
  auto *base = static_cast<uint8_t *>(block->data());
  std::memcpy(base + kMarkerOffset, &kMarker, 4);
  std::memcpy(base + kCapacity, &capacity, 4);
  std::memcpy(base + kCanonicalGeneration, &kNoGeneration, 4);
  q->shmem = std::move(block);
  return q.leak();
}

MRObject *LZAreraQueueGetObject(LZAreraQueueRef queue) { return queue; }

void LZAreraQueueRelease(LZAreraQueueRef queue) {
  if (queue) queue->release();
}

uint32_t LZAreraQueueGetWidth(LZAreraQueueRef q) { return q ? q->width : 0; }
uint32_t LZAreraQueueGetHeight(LZAreraQueueRef q) { return q ? q->height : 0; }
uint32_t LZAreraQueueGetCapacity(LZAreraQueueRef q) { return q ? q->capacity : 0; }

void LZAreraQueueSetSize(LZAreraQueueRef q, uint32_t width, uint32_t height) {
  if (!q) return;
  std::lock_guard<sys::SpinLock> hold(q->lock);
  // Applies to images inserted from now on; slots already filled keep the size copied into them.
  q->width = width;
  q->height = height;
}

uint32_t LZAreraQueueGetFlags(LZAreraQueueRef q) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  return v.valid() ? v.load32(v.base + kQueueFlags) : 0;
}

void LZAreraQueueSetFlags(LZAreraQueueRef q, uint32_t mask, uint32_t value) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  if (!v.valid()) return;
  std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t *>(v.base + kQueueFlags));
  uint32_t old = word.load(std::memory_order_acquire);
  // The word lies in shared memory, so bits outside the mask are preserved by a compare and swap;
  // a failed try reloads old. Flags 5 with mask 6 and value 2 give (5 & ~6) | 2 = 3.
  while (!word.compare_exchange_weak(old, (old & ~mask) | (value & mask), std::memory_order_acq_rel)) {
  }
  if (!(old & kQueueAsync) && (value & mask & kQueueAsync)) LV::Sources::ping_queue(q);
}

uint32_t LZAreraQueueGetDisplayMask(LZAreraQueueRef q) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  return v.valid() ? v.load32(v.base + kDisplayMask) : 0;
}

void LZAreraQueueSetOwner(LZAreraQueueRef, void *) {}

uint64_t LZAreraQueueRegisterPixelBuffer(LZAreraQueueRef q, void *pixels, size_t size, size_t rowbytes,
                                         uint32_t width, uint32_t height, uint32_t type,
                                         BQDictionaryRef attachments) {
  if (!q || !q->shmem || !pixels || size == 0) return 0;
  Ref<Shmem> block = Shmem::new_shmem(pixels, size, 1, nullptr, nullptr);
  if (!block) return 0;
  Ref<PixelBuffer> buffer = PixelBuffer::new_pixel_buffer(block.get(), width, height, rowbytes, type, attachments);
  return register_texture(q, std::move(buffer));
}

uint64_t LZAreraQueueRegisterBuffer(LZAreraQueueRef q, void *pixels, size_t rowbytes, uint32_t width,
                                    uint32_t height, uint32_t format) {
  const uint32_t type = format_pixel_format_type(format);
  if (!q || type == 0 || width == 0 || height == 0) return 0;
  size_t size = 0;
  // The last row counts just its pixels, not a full stride: 100 x 50 at 32 bits with 512 bytes per
  // row needs 49 * 512 + 400 = 25488 bytes. A size that overflows is refused with 0.
  if (__builtin_mul_overflow(size_t(height - 1), rowbytes, &size) ||
      __builtin_add_overflow(size, size_t(format_bpp(format) / 8) * width, &size))
    return 0;
  return LZAreraQueueRegisterPixelBuffer(q, pixels, size, rowbytes, width, height, type, nullptr);
}

uint64_t LZAreraQueueRegisterPlexaBuffer(LZAreraQueueRef q, PlexaRef surface) {
  if (!q || !surface || !q->shmem) return 0;
  return register_texture(q, Surface::new_surface(surface, 0, true));
}

void LZAreraQueueDeleteBuffer(LZAreraQueueRef q, uint64_t id) {
  if (!q) return;
  Ref<Texture> texture;
  bool remote = false;
  uint32_t local = 0, client = 0;
  mach_port_t port = MACH_PORT_NULL;
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    auto it = q->buffers.find(id);
    if (it == q->buffers.end()) return;
    // Moved out so that the reference is dropped after the lock is released. A slot showing a
    // surface keeps its own reference.
    texture = std::move(it->second);
    q->buffers.erase(it);
    remote = q->remote;
    local = q->local_id;
    client = q->client_id;
    port = q->server_port;
  }
  if (remote) LV::Sources::commit_buffers(local, client, port, {}, {id});
}

}  // extern "C"

Ref<Texture> LZAreraQueueCopyTexture(LZAreraQueueRef q, uint64_t id) {
  if (!q) return nullptr;
  std::lock_guard<sys::SpinLock> hold(q->lock);
  auto it = q->buffers.find(id);
  return it == q->buffers.end() ? nullptr : it->second;
}

extern "C" {


bool LZAreraQueueInsertImage(LZAreraQueueRef q, uint32_t kind, uint64_t image_id, uint32_t flags,
                             LZAreraQueueReleaseCallback callback, void *info, double time) {
  if (!q) return false;
  bool inserted = false;
  bool async = false;
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    const View v = q->view();
    if (!v.valid()) return false;
    const uint32_t generation = v.load32(v.base + kGeneration);
    // Takes the first slot that is free in the private records. A full queue stores nothing and
    // returns false, and the callback is then not kept.
    for (uint32_t i = 0; i < q->capacity && !inserted; i++) {
      LZAreraQueueObject::Slot &slot = q->slots[i];
      if (slot.kind != kKindFree) continue;
      uint8_t *s = v.slot(i);
      slot.kind = kind;
      slot.id = image_id;
      slot.callback = callback;
      slot.info = info;
      if (kind == kKindBuffer) {
        // A buffer backed by a surface has that surface retained and counted in use until
        // release_slot, so deleting the buffer does not take it from a queued image.
        auto it = q->buffers.find(image_id);
        if (it != q->buffers.end() && it->second->type() == kTypeSurface)
          slot.plexa = static_cast<Surface *>(it->second.get())->retain_plexa();
      } else if (kind == kKindPlexa) {
        slot.plexa = image_id <= UINT32_MAX ? PlexaLookup(uint32_t(image_id)) : nullptr;
      }
      if (slot.plexa) PlexaIncrementUseCount(slot.plexa);
      v.store32(s + kSlotState, kStateQueued);
      // At generation 7, an image with either flag is stamped 8. kImageNewGeneration also moves
      // the header to 8 below, while kImageNextGeneration leaves it at 7, so that image stays one
      // ahead until a later increment such as a flush.
      v.store32(s + kSlotGeneration, (flags & (kImageNewGeneration | kImageNextGeneration)) ? generation + 1 : generation);
      v.store32(s + kSlotFlags, flags);
      v.store64(s + kSlotId, image_id);
      v.store_double(s + kSlotTime, time);
      v.store32(s + kSlotDisplayCount, 0);
      v.store_double(s + kSlotDisplayTime, 0);
      v.store64(s + kSlotDisplayHostTime, 0);
      // The producer's surface pointer stays private: the render side
      // could rewrite anything placed in the block.
      v.store64(s + kSlotProducer, 0);
      v.store32(s + kSlotWidth, q->width);
      v.store32(s + kSlotHeight, q->height);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      // The kind is stored last, behind the fence: it marks the slot as filled, and a reader that
      // sees it must find the other fields written.
      v.store32(s + kSlotKind, kind);
      inserted = true;
    }
    // Comes after the slot is published, so the images before it do not go stale while their
    // successor is still missing.
    if (flags & kImageNewGeneration) v.fetch_add32(v.base + kGeneration, 1);
    async = v.load32(v.base + kQueueFlags) & kQueueAsync;
  }
  if (!async) LV::Sources::ping_queue(q);
  return inserted;
}

uint32_t LZAreraQueueCollect(LZAreraQueueRef q) {
  if (!q) return 0;
  std::vector<Released> released;
  uint32_t free = 0;
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    const View v = q->view();
    if (!v.valid()) return 0;
    for (uint32_t i = 0; i < q->capacity; i++) {
      if (q->slots[i].kind == kKindFree) {
        free++;
        continue;
      }
      const uint32_t state = v.load32(v.slot(i) + kSlotState);
      if (state == kStateConsumed || state == kStateFlushed) {
        release_slot(q, v, i, &released);
        free++;
      }
    }
  }
  // The count was taken before the callbacks run, so images they insert are not subtracted. With
  // capacity 4, one slot free, two consumed and one queued, the result is 3.
  run_callbacks(q, released);
  return free;
}

uint32_t LZAreraQueueFlush(LZAreraQueueRef q) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  if (!v.valid()) return 0;
  // Makes images stamped with the old generation stale at once, but a slot comes free when its
  // state reads consumed or flushed, so a later collect may be needed for the rest.
  v.fetch_add32(v.base + kGeneration, 1);
  return LZAreraQueueCollect(q);
}

void LZAreraQueueInvalidate(LZAreraQueueRef q) {
  if (!q) return;
  std::vector<Released> released;
  Ref<Shmem> block;
  Ref<ImageQueue> render;
  std::unordered_map<uint64_t, Ref<Texture>> buffers;
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    const View v = q->view();
    if (v.valid())
      for (uint32_t i = 0; i < q->capacity; i++)
        if (q->slots[i].kind != kKindFree) release_slot(q, v, i, &released);
    // With the block gone a second call finds no slots, so the destructor does not repeat the
    // callbacks of an explicit invalidation.
    block = std::move(q->shmem);
  }
  // Callbacks run before the buffers are taken, so a callback can still look up or delete a buffer
  // by its id.
  run_callbacks(q, released);
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    render = std::move(q->render_queue);
    buffers.swap(q->buffers);
  }
  // The render queue may outlive this call through other references, so its pointer to the
  // producer is cleared. The producer functions take q->lock, which is why it is not held here.
  if (render) render->set_producer(nullptr, nullptr);
}

void LZAreraQueueSetLatestCanonicalTime(LZAreraQueueRef q, double time) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  if (!v.valid()) return;
  // Time first, generation second: the generation tells which images the time belongs to, so a
  // reader that finds it must also find the new time.
  v.store_double(v.base + kCanonicalTime, time);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  v.store32(v.base + kCanonicalGeneration, v.load32(v.base + kGeneration));
}

namespace {

double latest_time(LZAreraQueueRef q, bool shown_only) {
  if (!q) return 0;
  std::lock_guard<sys::SpinLock> hold(q->lock);
  const View v = q->view();
  if (!v.valid()) return 0;
  // A result of -1 says that no slot qualifies, where a null or invalidated queue gives 0. With a
  // consumed image at 1.0 and a queued one at 2.0, shown_only gives 1.0 and otherwise the result
  // is 2.0.
  double latest = -1;
  for (uint32_t i = 0; i < q->capacity; i++) {
    if (q->slots[i].kind == kKindFree) continue;
    const uint8_t *s = v.slot(i);
    if (shown_only && v.load32(s + kSlotState) == kStateQueued) continue;
    latest = std::max(latest, v.load_double(s + kSlotTime));
  }
  return latest;
}

// Copies the timing fields between the two sequence counters, retrying up
// to 16 times; false when no copy was consistent (the last one is kept).
bool read_timing(const View &v, uint8_t *out) {
  for (int attempt = 0; attempt < 16; attempt++) {
    const uint32_t first = v.load32(v.base + kTimingSeq1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t i = kVideoTimeScale; i < kHeaderSize; i += 4)
      std::memcpy(out + i, &std::as_const(*reinterpret_cast<uint32_t *>(v.base + i)), 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Equal counters are taken to mean that no update was under way during the copy; with unequal
    // ones it may mix two updates.
    if (v.load32(v.base + kTimingSeq2) == first) return true;
  }
  return false;
}

}  // namespace

double LZAreraQueueGetDisplayTime(LZAreraQueueRef q) { return latest_time(q, true); }
double LZAreraQueueGetLatestTime(LZAreraQueueRef q) { return latest_time(q, false); }

uint32_t LZAreraQueueGetUnconsumedImageCount(LZAreraQueueRef q, double *earliest, double *latest) {
  if (!q) return 0;
  std::lock_guard<sys::SpinLock> hold(q->lock);
  const View v = q->view();
  if (!v.valid()) return 0;
  const uint32_t generation = v.load32(v.base + kGeneration);
  uint32_t count = 0;
  double lo = INFINITY, hi = -INFINITY;
  for (uint32_t i = 0; i < q->capacity; i++) {
    if (q->slots[i].kind == kKindFree) continue;
    const uint8_t *s = v.slot(i);
    const uint32_t state = v.load32(s + kSlotState);
    if (state == kStateConsumed || state == kStateFlushed) continue;
    // The signed difference keeps the order right when the counter wraps: at generation 1, a slot
    // stamped 4294967295 gives -2 and is stale, while at generation 4294967295 a slot stamped 0
    // gives 1 and counts.
    if (v.load32(s + kSlotDisplayCount) > 0 || int32_t(v.load32(s + kSlotGeneration) - generation) < 0) continue;
    const double t = v.load_double(s + kSlotTime);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    count++;
  }
  // With no image to count, the outputs stay untouched rather than receiving the infinities.
  if (count) {
    if (earliest) *earliest = lo;
    if (latest) *latest = hi;
  }
  return count;
}

uint32_t LZAreraQueueGetVBLInfo(LZAreraQueueRef q, LZAreraQueueVBLInfo *out, uint32_t max) {
  const View v = q ? q->view() : View{nullptr, 0, false};
  if (!v.valid() || !out) return 0;
  uint8_t copy[kHeaderSize] = {};
  if (!read_timing(v, copy)) return 0;
  const View c{copy, kHeaderSize, v.swapped};
  // The count comes from shared memory, so it is limited both by the caller's max and by the
  // entries the copy holds: a count of 1000 indexes past neither array.
  const uint32_t n = std::min({max, c.load32(copy + kRefreshCount), uint32_t(kRefreshEntryCount)});
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *e = copy + kRefreshEntries + kRefreshEntrySize * i;
    out[i].host_time = c.load64(e);
    out[i].media_time = c.load64(e + 8);
    out[i].rate = std::bit_cast<float>(c.load32(e + 16));
  }
  return n;
}

uint32_t LZAreraQueueGetTimes(LZAreraQueueRef q, double *out, uint32_t max) {
  LZAreraQueueVBLInfo entries[kRefreshEntryCount];
  const uint32_t n = LZAreraQueueGetVBLInfo(q, entries, std::min(max, uint32_t(kRefreshEntryCount)));
  for (uint32_t i = 0; i < n; i++) out[i] = std::bit_cast<double>(entries[i].media_time);
  return n;
}

void LZAreraQueueGetTimeStamp(LZAreraQueueRef q, const uint64_t *host_time, ZVTimeStamp *out) {
  if (!out) return;
  *out = ZVTimeStamp{};
  const View v = q ? q->view() : View{nullptr, 0, false};
  if (host_time) {
    out->hostTime = *host_time;
    out->flags |= kZVTimeStampHostTimeValid;
  }
  if (!v.valid()) return;
  uint8_t copy[kHeaderSize] = {};
  read_timing(v, copy);
  const View c{copy, kHeaderSize, v.swapped};
  const int32_t scale = int32_t(c.load32(copy + kVideoTimeScale));
  // A zero scale counts as not supplied: the flag stays clear and the time fields stay zero. The
  // refresh period and the rate below follow the same rule.
  if (scale != 0) {
    out->videoTimeScale = scale;
    out->videoTime = int64_t(c.load64(copy + kVideoTime));
    out->flags |= kZVTimeStampVideoTimeValid;
  }
  if (const int64_t period = int64_t(c.load64(copy + kRefreshPeriod))) {
    out->videoRefreshPeriod = period;
    out->flags |= kZVTimeStampVideoRefreshPeriodValid;
  }
  if (const double rate = c.load_double(copy + kRateScalar); rate != 0) {
    out->rateScalar = rate;
    out->flags |= kZVTimeStampRateScalarValid;
  }
}

const LZAreraQueueReleasedImageInfo *LZAreraQueueGetReleasedImageInfo(void) {
  // Creates the key if no callback has run yet. Outside a release callback the result is null;
  // inside one, the pointer is good until that callback returns.
  std::call_once(release_key_once, [] { pthread_key_create(&release_key, nullptr); });
  return static_cast<const LZAreraQueueReleasedImageInfo *>(pthread_getspecific(release_key));
}

}  // extern "C"

Ref<Object> LZAreraQueueCopyRenderValue(LZAreraQueueRef q) {
  if (!q) return nullptr;
  LV::GenericContext *context = LV::GenericContext::committing_context();
  if (!context) return nullptr;
  const uint32_t local = context->local_id();
  std::vector<Ref<Texture>> textures;
  std::vector<uint64_t> ids;
  uint32_t old_local = 0, old_client = 0;
  mach_port_t old_port = MACH_PORT_NULL;
  bool old_remote = false, changed = false;
  const bool remote = !context->retain_render_context();
  {
    std::lock_guard<sys::SpinLock> hold(q->lock);
    // True on the first commit and when the queue moves to another context. The ids change under
    // the same lock that covers the copying of the buffer list, so a buffer registered earlier is
    // in the copy and a later one is sent by register_texture itself.
    if (q->local_id != local) {
      changed = true;
      old_local = q->local_id;
      old_client = q->client_id;
      old_port = q->server_port;
      old_remote = q->remote;
      for (auto &entry : q->buffers) {
        ids.push_back(entry.first);
        textures.push_back(entry.second);
      }
      q->local_id = local;
      q->client_id = context->client_id();
      q->server_port = context->server_port();
      q->remote = remote;
    }
  }
  if (changed) {
    if (old_remote && old_local && !ids.empty()) LV::Sources::commit_buffers(old_local, old_client, old_port, {}, ids);
    if (remote && !textures.empty())
      LV::Sources::commit_buffers(local, context->client_id(), context->server_port(), textures, {});
  }
  std::lock_guard<sys::SpinLock> hold(q->lock);
  // Made on first use and reused afterwards, on the same shared block. After invalidation there is
  // no block to make it from, and the result is null.
  if (!q->render_queue && q->shmem) {
    q->render_queue = ImageQueue::new_queue(q->shmem.get());
    if (q->render_queue) q->render_queue->set_producer(q, &kProducerOps);
  }
  return Ref<Object>(q->render_queue.get());
}

extern "C" {


void LZAreraQueueForeachShmem(LZAreraQueueRef q, void (*function)(Shmem *, void *), void *info) {
  if (q && q->shmem) function(q->shmem.get(), info);
}

// A borrowed pointer: no reference is taken, and the queue gives up its own at invalidation.
Shmem *LZAreraQueueGetShmem(LZAreraQueueRef q) { return q ? q->shmem.get() : nullptr; }
}
