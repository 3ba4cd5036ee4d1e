// The wire record of render images and their shared-memory path.
//
// The record comes from another process: the level count is capped, every
// level's row bytes must hold its pixels, and the pixels must lie inside
// the data block or shared-memory block they arrive in.

#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/images/image.h"
#include "render/images/image_layout.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

void Image::encode(Encoder &encoder) {
  encoder.encode_int16(flags());
  encoder.encode_int32(Texture::width());
  encoder.encode_int32(Texture::height());
  encoder.encode_color_space(color_space());
  encoder.encode_int32(levels_);
  for (uint32_t i = 0; i < levels_; ++i) encoder.encode_int64(rowbytes_()[i]);
  Shmem *block = shmem_.get();
  if (block && encoder.context() && block->owner() == encoder.context()) {
    encoder.encode_int8(1);
    // The reader gives this use back once it has made its image.
    if (ShmemBitmap *bitmap = block->bitmap()) bitmap->use_count.fetch_add(1, std::memory_order_acq_rel);
    encoder.encode_int64(uint64_t(reinterpret_cast<uintptr_t>(block)));
  } else {
    encoder.encode_int8(0);
    retain_data();
    encoder.encode_data_async(pixels_, data_size(), release_image_data, this);
  }
  Texture::encode(encoder);
}

Ref<Image> Image::decode(Decoder &decoder) {
  const uint16_t flags = decoder.decode_int16();
  const uint32_t width = decoder.decode_int32();
  const uint32_t height = decoder.decode_int32();
  Ref<DXColorSpace> space = decoder.decode_color_space();
  const uint32_t levels = decoder.decode_int32();
  if (decoder.error()) return nullptr;
  if (levels == 0 || levels > kMaxLevels) {
    decoder.set_error();
    return nullptr;
  }
  size_t rowbytes[kMaxLevels];
  for (uint32_t i = 0; i < levels; ++i) rowbytes[i] = size_t(decoder.decode_int64());
  const uint8_t shared = decoder.decode_int8();
  if (decoder.error()) return nullptr;
  const uint32_t format = (flags & kFormatMask) >> kFormatShift;
  const size_t size = image_layout_size(format, width, height, levels, rowbytes);
  if (size == 0) {
    decoder.set_error();
    return nullptr;
  }

  Ref<Image> image;
  if (shared) {
    const uint64_t id = decoder.decode_int64();
    Context *context = decoder.context();
    Object *found = context && !decoder.error() ? context->lookup_object(id, kTypeShmem) : nullptr;
    auto *block = found && found->type() == kTypeShmem ? static_cast<Shmem *>(found) : nullptr;
    if (block) {
      image = new_image(format, width, height, levels, space.get(), block, rowbytes);
      // The use the writer added for the message.
      if (ShmemBitmap *bitmap = block->bitmap()) {
        uint32_t uses = bitmap->use_count.load(std::memory_order_acquire);
        while (uses > 0 && !bitmap->use_count.compare_exchange_weak(uses, uses - 1, std::memory_order_acq_rel)) {
        }
      }
    }
  } else {
    void *data = nullptr;
    size_t length = 0;
    ReleaseFunction release = nullptr;
    void *info = nullptr;
    if (!decoder.decode_data_async(&data, &length, &release, &info)) return nullptr;
    if (data && length >= size)
      image = new_image(format, width, height, levels, space.get(), data, rowbytes, release, info);
    if (!image && data && release) release(data, info);
  }
  if (!image) {
    decoder.set_error();
    return nullptr;
  }
  image->change_flags(flags, uint16_t(~flags));
  image->decode_texture_fields(decoder);
  if (decoder.error()) return nullptr;
  return image;
}

void Image::foreach_shmem(ShmemFunction function, void *info) {
  if (!shmem_ && !(flags() & kFlagNoShmem)) {
    const size_t size = data_size();
    if (size == 0 || size > kMaxInlineData) {
      // The block takes over the release of the pixels: it lives at least
      // as long as the image, and as long as anything it was sent with.
      Ref<Shmem> block = Shmem::new_shmem(pixels_, size, 0, release_, info_);
      if (block) {
        shmem_ = block;
        release_ = nullptr;
        info_ = nullptr;
      }
    }
  }
  if (shmem_) function(shmem_.get(), info);
}

}  // namespace LV::Render
