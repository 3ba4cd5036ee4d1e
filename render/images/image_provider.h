// The render side of an image provider (type 17): a tiled texture whose
// tiles a client draws on request. It keeps the tiles it was sent, serves
// them to the compositor with a fade-in weight, queues requests for tiles
// it lacks or holds stale (coarsest level first), signals the client, and
// frees tiles under a memory budget.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "platform/mach/mach_types.h"
#include "render/images/image.h"
#include "render/images/tiled_texture.h"

namespace LV::Render {

class Context;

// How a provider reaches its client: installed by the layers above (the
// render server sends the one-way message to a client port; the client
// side delivers to its providers in this process).
using ProviderSendSignal = bool (*)(mach_port_t client_port, uint64_t id, uint32_t seed);
using ProviderDeliverSignal = void (*)(uint64_t id, uint32_t seed);
void set_provider_send_signal(ProviderSendSignal send);
void set_provider_deliver_signal(ProviderDeliverSignal deliver);
// Hands a signal to this process's providers (nothing before the hook is
// installed).
void deliver_provider_signal(uint64_t id, uint32_t seed);

class ImageProvider : public TiledTexture {
 public:
  // Sub-image flags.
  enum : uint32_t { kSubimageKeep = 0x1, kSubimageAlwaysRequest = 0x2, kSubimageNoFade = 0x4 };
  // Budgets of the collection.
  static constexpr double kIdleLimit = 60, kPurgeableIdleLimit = 600;
  static constexpr uint64_t kCachedBytes = 0x1000000, kCachedBytesAggressive = 0x400000,
                            kPurgeableBytes = 0x10000000;

  // The commands of the stream. create refuses (logging) a zero tile side,
  // a zero image side, negative or out-of-range level counts and offsets,
  // and levels whose size would shift past 31 bits; a fade that is below 0
  // or not finite becomes 0.
  static void create(Context *context, uint64_t id, int32_t width, int32_t height, int32_t tile_width,
                     int32_t tile_height, int32_t levels, int32_t level_offset, float fade_duration);
  static void set_image_size(Context *context, uint64_t id, int32_t width, int32_t height);
  static void set_subimage(Context *context, uint64_t id, int32_t level, int32_t tile_x, int32_t tile_y,
                           Ref<Object> image, uint32_t flags, uint32_t seed);
  static void invalidate(Context *context, uint64_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  // The next tile the client should draw; false when none is pending.
  static bool needed_subimage(Context *context, uint64_t id, int32_t *level, int32_t *x, int32_t *y,
                              uint32_t *seed);

  // flag: no request. fade out: the tile's fade-in weight (0..1); value
  // out: the tile's seed.
  Ref<Texture> copy_subtexture(const FrameInfo *frame, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t flag,
                               double *fade, uint32_t *value) override;
  // Frees tiles over the budget; process-wide, every provider.
  static void collect(double now, bool aggressive);

  float fade_duration() const { return fade_duration_; }
  // The latest time at which a tile's fade-in ends.
  double fade_end() const;
  uint64_t id() const { return id_; }
  // The context link is cut when the context goes.
  void detach_context();
  // Pending requests (diagnostics and tests).
  size_t request_count() const;

  Type type() const override { return kTypeImageProvider; }
  void show(int indent, uint32_t flags) const override;

 protected:
  ~ImageProvider() override;

 public:
  struct SubImage;

 private:
  struct Key {
    int32_t level, x, y;
    bool operator==(const Key &o) const { return level == o.level && x == o.x && y == o.y; }
  };
  struct KeyHash {
    size_t operator()(const Key &k) const;
  };
  struct Request {
    Key key;
    uint32_t held_seed;
    uint32_t update_seed;
  };

  ImageProvider(Context *context, uint64_t id, uint32_t width, uint32_t height, uint32_t tile_width,
                uint32_t tile_height, int32_t levels, int32_t level_offset, float fade);
  static ImageProvider *lookup(Context *context, uint64_t id);
  void invalidate_rect(int64_t x, int64_t y, int64_t width, int64_t height);
  void queue_request(const Key &key, uint32_t held_seed);
  void resize(uint32_t width, uint32_t height) { set_size(width, height); }

  float fade_duration_;
  std::unordered_map<Key, SubImage *, KeyHash> tiles_;
  std::list<Request> requests_;
  Context *context_;
  uint64_t id_;
  uint32_t update_seed_ = 0;
  uint32_t request_seed_ = 0;
  uint32_t signalled_seed_ = 0;
  uint32_t invalidate_seed_ = 0;
  double fade_end_ = 0;
  double time_ = 0;
};

}  // namespace LV::Render
