// Video pixel buffers as render textures (type 27): pixels in a shared
// memory block with a video pixel format type and attachments, drawn
// through a render image over the block.
#pragma once

#include <cstdint>

#include "helvin/Boquel.h"
#include "platform/zandor/zandor.h"
#include "render/coding/shmem.h"
#include "render/images/image.h"
#include "render/images/image_texture.h"

namespace LV::Render {

class PixelBuffer : public Texture {
 public:
  // Null without a block. The attachments are retained.
  static Ref<PixelBuffer> new_pixel_buffer(Shmem *shmem, uint32_t width, uint32_t height, uint64_t rowbytes,
                                           uint32_t pixel_format_type, BQDictionaryRef attachments);
  static Ref<PixelBuffer> decode(Decoder &decoder);

  Shmem *shmem() const { return shmem_.get(); }
  uint64_t rowbytes() const { return rowbytes_; }
  uint32_t pixel_format_type() const { return pixel_format_type_; }
  BQDictionaryRef attachments() const { return attachments_; }

  // The render image over the pixels, made on first use (no reference);
  // null for a type without render format or pixels that do not fit the
  // block.
  Image *image();
  // A platform pixel buffer over the block (which it keeps alive), with
  // the attachments; null on failure.
  ZVPixelBufferRef retain_zvpixelbuffer();

  Type type() const override { return kTypePixelBuffer; }
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;
  void finalize() override;
  bool implicitly_opaque() const override;

 protected:
  ~PixelBuffer() override;

 private:
  PixelBuffer(uint16_t flags, uint32_t width, uint32_t height, DXColorSpace *space)
      : Texture(kTypePixelBuffer, flags, width, height, space) {}

  Ref<Shmem> shmem_;
  uint64_t rowbytes_ = 0;
  uint32_t pixel_format_type_ = 0;
  BQDictionaryRef attachments_ = nullptr;
  Ref<Image> image_;
  bool image_tried_ = false;
};

}  // namespace LV::Render
