// The base of every drawable render object: pixel size, colour space,
// clean insets, pixel aspect and the content seed that tells the
// compositor when to upload the pixels again.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/dizuzi/color_space.h"
#include "render/objects/object.h"

namespace LV::Render {

class Decoder;
class TiledTexture;

class Texture : public Object {
 public:
  // Object flag bits.
  enum : uint16_t {
    kFlagOpaque = 0x0001,
    kFlagFlipped = 0x0002,
    kFlagPixelAspect = 0x0004,
    kFlagCleanRect = 0x0008,
    kFlagQueueFlagsMask = 0x0030,
    kFormatShift = 6,
    kFormatMask = 0x03C0,        // images: the pixel format
    kFlagOwnMemory = 0x0400,     // pixels rendered or copied into memory of the image's own
    kFlagNoShmem = 0x0800,       // never given shared memory
    kFlagMipmapRequest = 0x1000, // made with mipmap levels on request
  };

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // No reference; null means device RGB.
  DXColorSpace *color_space() const { return space_.get(); }
  // Left, low-y, right and high-y insets of the clean rectangle.
  const uint8_t *clean_insets() const { return insets_; }
  void set_clean_insets(const uint8_t insets[4]);
  float pixel_aspect() const { return pixel_aspect_; }
  void set_pixel_aspect(float aspect) { pixel_aspect_ = aspect; }
  uint32_t content_seed() const { return seed_.load(std::memory_order_acquire); }
  void set_content_seed(uint32_t seed) { seed_.store(seed, std::memory_order_release); }
  // Raised whenever the pixels are rewritten in place.
  void bump_content_seed() { seed_.fetch_add(1, std::memory_order_acq_rel); }

  Texture *texture_cast() override { return this; }
  // Between two textures: an interpolator that cross-fades them.
  Ref<Object> mix(Object *other, float fraction) override;
  // Writes the pixel aspect (the float's bits) and the clean insets.
  void encode(Encoder &encoder) override;

  // Virtual operations of textures, in slot order.
  virtual bool implicitly_opaque() const { return false; }
  virtual TiledTexture *tiled_texture_cast() { return nullptr; }
  virtual TiledTexture *tiled_texture(bool flipped);

 protected:
  // A device colour space is stored as null.
  Texture(Type type, uint16_t flags, uint32_t width, uint32_t height, DXColorSpace *space);
  ~Texture() override;

  // Reads what encode wrote.
  void decode_texture_fields(Decoder &decoder);
  // Kinds whose size changes (image providers), under their owner's lock.
  void set_size(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  uint32_t width_;
  uint32_t height_;
  Ref<DXColorSpace> space_;
  uint8_t insets_[4] = {0, 0, 0, 0};
  float pixel_aspect_ = 1;
  std::atomic<uint32_t> seed_{1};
};

// Colour spaces as the render tree compares them. Null, the shared device
// and display RGB spaces, and the uncalibrated device spaces are device
// spaces (never colour matched).
bool LV_DXColorSpaceIsDevice(DXColorSpace *space);
// A device space counts as null; a null a equals everything; a non-null a
// differs from a null b.
bool LV_DXColorSpaceEqualToColorSpace(DXColorSpace *a, DXColorSpace *b);

}  // namespace LV::Render
