/*
 * Steps a queue of timed images forward once per frame. The update call asks the shared-block
 * reader which slot is due, turns that slot's id into a texture, and reports the outcome both in
 * the object's flag bits and back to the block. Surfaces made for slots are cached, so an image
 * that returns soon reuses its surface. A mutex guards the producer pointer and its ops; the
 * texture, seeds and cache have no lock, so update and flush_cache must not run concurrently.
 * Encoding sends only the block's id, from which decode builds a new queue.
 */
#include "render/images/image_queue.h"

#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/context/context.h"
#include "render/images/surface.h"

namespace LV::Render {

using namespace queue_block;

Ref<ImageQueue> ImageQueue::new_queue(Shmem *shmem) {
  if (!shmem) return nullptr;
  return Ref<ImageQueue>::adopt(new ImageQueue(shmem));
}

// The lookups call the ops while holding this same lock, so once a call with null returns, no
// callback into the old producer is still running. A callback must not call back into this method,
// as the mutex is not recursive.
void ImageQueue::set_producer(void *queue, const ImageQueueProducer *ops) {
  std::lock_guard<std::mutex> hold(producer_lock_);
  producer_ = queue;
  producer_ops_ = queue ? ops : nullptr;
}

void ImageQueue::flush() { LVShmemImageQueueFlush(header(), shmem_->size()); }

void ImageQueue::flush_cache() {
  texture_ = nullptr;
  has_image_ = false;
  time_stamp_ = 0;
  generation_ = 0;
  // With the seed at zero, a second update for the same frame is not skipped.
  update_seed_ = 0;
  change_flags(kFlagNewImage | kFlagChanged, kFlagOpaque);
}

void update_texture_flags(Texture *texture, uint32_t queue_flags, uint32_t image_flags) {
  uint16_t want = 0;
  if ((image_flags & kImageOpaque) || texture->implicitly_opaque()) want |= 0x01;
  if (image_flags & kImageFlipped) want |= 0x02;
  if (queue_flags & 16) want |= 0x04;
  if (queue_flags & 8) want |= 0x08;
  if (queue_flags & 4) want |= 0x10;
  if (queue_flags & 32) want |= 0x20;
  // The second argument names the bits to clear: a want of 0x05 clears 0x3A. Bits above 0x3F stay
  // untouched.
  if ((texture->flags() & 0x3F) != want) texture->change_flags(want, uint16_t(~want & 0x3F));
}

namespace {

// Whether the object is a surface over a Plexa surface of the id.
struct SurfaceMatch {
  uint32_t id;
  PlexaRef found = nullptr;
};

bool match_surface(Object *object, void *info) {
  auto *m = static_cast<SurfaceMatch *>(info);
  if (object->type() != kTypeSurface) return false;
  auto *s = static_cast<Surface *>(object);
  if (!s->plexa() || s->surface_id() != m->id) return false;
  m->found = s->retain_plexa();
  return true;
}

}  // namespace

PlexaRef ImageQueue::sent_surface(uint32_t id, Context *lookup) {
  {
    std::lock_guard<std::mutex> hold(producer_lock_);
    // A producer in this process has the final word: its null is returned as is, without trying
    // the context.
    if (producer_ && producer_ops_ && producer_ops_->copy_surface) return producer_ops_->copy_surface(producer_, id);
  }
  // A client in another process can only name surfaces it sent to its own
  // context.
  if (!lookup) return nullptr;
  SurfaceMatch m{id};
  lookup->find_object(match_surface, &m);
  return m.found;
}

Ref<Texture> ImageQueue::texture_for(const ImageQueueInfo &info, Context *lookup, const FrameInfo &frame) {
  if (info.kind == kKindBuffer) {
    {
      std::lock_guard<std::mutex> hold(producer_lock_);
      if (producer_ && producer_ops_ && producer_ops_->copy_texture) return producer_ops_->copy_texture(producer_, info.id);
    }
    Object *object = lookup ? lookup->lookup_object(info.id, 0) : nullptr;
    Texture *texture = object ? object->texture_cast() : nullptr;
    return Ref<Texture>(texture);
  }
  if (info.kind != kKindSurface && info.kind != kKindPlexa) return nullptr;
  // Slots carry 64-bit ids but surface ids have 32 bits. Without this check 0x100000001 would be
  // cut to 1 and name another surface.
  if (info.id > UINT32_MAX) return nullptr;
  const uint32_t id = uint32_t(info.id);
  const bool opaque = info.flags & kImageOpaque, flipped = info.flags & kImageFlipped;
  Ref<Surface> chosen;
  for (auto it = surfaces_.begin(); it != surfaces_.end(); ++it) {
    Surface *s = it->get();
    if (s->surface_id() != id || !s->plexa()) continue;
    const bool same = s->width() == info.width && s->height() == info.height &&
                      ((s->flags() & Texture::kFlagOpaque) != 0) == opaque &&
                      ((s->flags() & Texture::kFlagFlipped) != 0) == flipped;
    if (same) {
      s->bump_content_seed();
      chosen = *it;
    } else {
      // Size, opacity or orientation changed under the same id, so the entry is dropped and
      // rebuilt below. The erase invalidates the iterator, which is why the loop must end here.
      surfaces_.erase(it);
    }
    break;
  }
  if (!chosen) {
    PlexaRef plexa = sent_surface(id, lookup);
    if (!plexa) return nullptr;
    // The size the producer wrote must be the surface's own.
    if (PlexaGetWidth(plexa) != info.width || PlexaGetHeight(plexa) != info.height) {
      PlexaRelease(plexa);
      return nullptr;
    }
    uint16_t flags = Surface::kFlagUseCount;
    if (opaque) flags |= Texture::kFlagOpaque;
    if (flipped) flags |= Texture::kFlagFlipped;
    chosen = Surface::new_surface(plexa, flags, false);
    if (!chosen) return nullptr;
    if (!opaque && !chosen->implicitly_opaque()) chosen->change_flags(0, Texture::kFlagOpaque);
    surfaces_.insert(surfaces_.begin(), chosen);
  }
  if (info.flags & kImagePassToSurface) chosen->change_flags(Surface::kFlagQueueImage, 0);
  chosen->expiry = frame.time + kSurfaceLife;
  return chosen;
}

void ImageQueue::update(Context *render_context, Context *lookup, double time, float rate, Timing *const *timings,
                        size_t timing_count, const FrameInfo &frame) {
  // A frame seed of 0 is never treated as already handled.
  if (update_seed_ == frame.seed && frame.seed != 0) return;
  // Opacity is left out of the cleared bits because it still describes the previous image, and the
  // comparison below needs it.
  change_flags(0, kFlagSelectionLate | kFlagNewImage | kFlagChanged | kFlagLate | kFlagAsync);
  if (time < 0) {
    flush_cache();
    return;
  }
  update_seed_ = frame.seed;
  void *block = header();
  const size_t size = shmem_->size();
  const uint32_t queue_flags = LVShmemImageQueueGetFlags(block, size);
  ImageQueueInfo info{};
  uint32_t pending = 0;
  uint32_t update_flags = 16;
  const bool selected = LVShmemImageQueueCopyImageInfo(block, size, &frame, &info, &pending, time, rate);
  if (!selected) {
    if (texture_) flush_cache();
  } else if (has_image_ && info.generation == generation_ && info.time == time_stamp_) {
    // The image is the same, but the queue's own flags may have changed since the last frame.
    if (texture_) update_texture_flags(texture_.get(), queue_flags, info.flags);
  } else {
    update_flags |= 2;
    const bool opaque = info.flags & kImageOpaque;
    if (opaque) update_flags |= 8;
    const bool was_opaque = flags() & kFlagOpaque;
    if (!texture_ || was_opaque != opaque || texture_->width() != info.width || texture_->height() != info.height)
      update_flags |= 4;
    if (was_opaque && !opaque) change_flags(0, kFlagOpaque);
    texture_ = nullptr;
    time_stamp_ = info.time;
    generation_ = info.generation;
    has_image_ = true;
    texture_ = texture_for(info, lookup, frame);
    if (texture_) {
      update_texture_flags(texture_.get(), queue_flags, info.flags);
      texture_->bump_content_seed();
    } else {
      // Forgetting the image makes the next frame try the lookup again, even though the slot's
      // generation and time are unchanged.
      has_image_ = false;
    }
    if (!(update_flags & 8)) change_flags(0, kFlagOpaque);
  }
  // Bit 0x10 stays while nothing on time was shown.
  if (selected && !info.late) update_flags &= ~uint32_t(0x10);
  if (pending) update_flags |= 1;
  if (queue_flags & kQueueAsync) update_flags |= 32;
  // This call only sets bits; stale ones were cleared earlier in the step.
  change_flags(uint16_t(update_flags & 0x3F), 0);
  LVShmemImageQueueUpdate(block, size, render_context ? render_context->display_mask() : 0, timings, timing_count,
                          &frame, update_flags, rate);
  // The shown texture is kept even past its expiry, since a frame that repeats an image does not
  // renew it. A surface chosen at 10.0 expires at 10.5 and goes in the first later frame that
  // shows something else.
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    if ((*it)->expiry < frame.time && (*it).get() != texture_.get())
      it = surfaces_.erase(it);
    else
      ++it;
  }
}

void ImageQueue::encode(Encoder &encoder) {
  Shmem *block = shmem_.get();
  // The block's address serves as its id only within the context that owns it; for another context
  // 0 is written, which decode turns into null.
  const bool ours = block && encoder.context() && block->owner() == encoder.context();
  encoder.encode_int64(ours ? uint64_t(reinterpret_cast<uintptr_t>(block)) : 0);
}

Ref<ImageQueue> ImageQueue::decode(Decoder &decoder) {
  const uint64_t id = decoder.decode_int64();
  if (decoder.error() || id == 0) return nullptr;
  Context *context = decoder.context();
  Object *found = context ? context->lookup_object(id, kTypeShmem) : nullptr;
  // The type is checked again on the object itself because the cast below is unchecked.
  if (!found || found->type() != kTypeShmem) return nullptr;
  auto *block = static_cast<Shmem *>(found);
  // A block too small for the header cannot be a queue.
  if (block->size() < kHeaderSize) return nullptr;
  return new_queue(block);
}

void ImageQueue::show(int indent, uint32_t flags) const {
  LVShmemImageQueueShow(shmem_->data(), shmem_->size(), this->flags(), indent, flags);
}

}  // namespace LV::Render
