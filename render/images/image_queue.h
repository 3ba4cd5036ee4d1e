// The render side of an image queue (type 18): the shared block a producer
// fills, the texture of the image shown now, and the surfaces made for
// queued images. Its frame step picks the image due at the frame's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/plexa/plexa.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue_block.h"
#include "render/images/image_texture.h"
#include "render/images/surface.h"
#include "render/objects/object.h"

namespace LV::Render {

class Context;
class Timing;

// What the render side may ask of a producer queue in the same process.
struct ImageQueueProducer {
  // The texture registered under a buffer id, with a reference, or null.
  Ref<Texture> (*copy_texture)(void *queue, uint64_t id);
  // A new reference to a Plexa surface that the producer handed to this
  // queue (registered, or held by one of its slots), or null.
  PlexaRef (*copy_surface)(void *queue, uint32_t id);
};

class ImageQueue : public Object {
 public:
  // Object flag bits: the frame step's answers.
  enum : uint16_t {
    kFlagSelectionLate = 0x0001,  // update flag 1: the selection asks for the next frame
    kFlagNewImage = 0x0002,
    kFlagChanged = 0x0004,        // size or opacity differs
    kFlagOpaque = 0x0008,
    kFlagLate = 0x0010,
    kFlagAsync = 0x0020,
  };
  // Seconds a cached surface lives after it was last shown.
  static constexpr double kSurfaceLife = 0.5;

  // Null without a block.
  static Ref<ImageQueue> new_queue(Shmem *shmem);
  static Ref<ImageQueue> decode(Decoder &decoder);

  Shmem *shmem() const { return shmem_.get(); }
  void *header() const { return shmem_->data(); }
  Texture *texture() const { return texture_.get(); }

  // The producer of this process, or none (null).
  void set_producer(void *queue, const ImageQueueProducer *ops);

  // Raises the generation so every image queued before counts as flushed.
  void flush();
  // Drops the texture and marks the image new and changed.
  void flush_cache();

  // The frame step, at most once per frame (by seed). lookup: the context
  // whose objects the queue's ids name (the client's own objects).
  void update(Context *render_context, Context *lookup, double time, float rate, Timing *const *timings,
              size_t timing_count, const FrameInfo &frame);

  Type type() const override { return kTypeImageQueue; }
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override { function(shmem_.get(), info); }
  void show(int indent, uint32_t flags) const override;
  Texture *texture_cast() override { return texture_.get(); }

 protected:
  ~ImageQueue() override = default;

 private:
  explicit ImageQueue(Shmem *shmem) : Object(kTypeImageQueue), shmem_(shmem) {}
  Ref<Texture> texture_for(const ImageQueueInfo &info, Context *lookup, const FrameInfo &frame);
  // A Plexa surface this client sent under the id (retained), or null.
  PlexaRef sent_surface(uint32_t id, Context *lookup);

  Ref<Shmem> shmem_;
  Ref<Texture> texture_;
  double time_stamp_ = 0;
  uint32_t generation_ = 0;
  uint32_t update_seed_ = 0;
  bool has_image_ = false;
  std::mutex producer_lock_;
  void *producer_ = nullptr;
  const ImageQueueProducer *producer_ops_ = nullptr;
  std::vector<Ref<Surface>> surfaces_;
};

// Texture flag bits 0-5 from the queue's flags and the image's, written
// only when they differ.
void update_texture_flags(Texture *texture, uint32_t queue_flags, uint32_t image_flags);

}  // namespace LV::Render
