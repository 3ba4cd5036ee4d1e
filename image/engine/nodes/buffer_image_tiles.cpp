// Filling the tiles of a buffer image made from a 2D-graphics image: read
// from the source's bytes when they have the tile's format, drawn into the
// tile otherwise.

#include <algorithm>
#include <cstring>
#include <new>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/nodes/buffer_image_ops.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/image_mask.h"

namespace {

// A sequential reader over a provider's bytes: reads and skips stop at the
// end of the bytes.
struct ByteReader {
  const uint8_t *bytes;
  size_t size;
  size_t position = 0;

  void skip(size_t n) { position = n > size - position ? size : position + n; }
  size_t read(uint8_t *into, size_t n) {
    n = std::min(n, size - position);
    if (n != 0) std::memcpy(into, bytes + position, n);
    position += n;
    return n;
  }
};

}  // namespace

image_provider_source *image_provider_source_new(DXImage *image, DXColorSpace *color_space) {
  auto *source = new (std::nothrow) image_provider_source{image, color_space};
  if (source == nullptr) return nullptr;
  if (image != nullptr) image->retain();
  if (color_space != nullptr) color_space->retain();
  return source;
}

void image_provider_release(void *record) {
  auto *source = static_cast<image_provider_source *>(record);
  if (source == nullptr) return;
  if (source->image != nullptr) source->image->release();
  if (source->color_space != nullptr) source->color_space->release();
  delete source;
}

void release_DXImage_data_provider(void *info) {
  auto *provider = static_cast<DXDataProvider *>(info);
  if (provider == nullptr) return;
  DXDataProviderReleaseBytePtr(provider);
  provider->release();
}

void image_provider_read(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *record) {
  auto *source = static_cast<image_provider_source *>(record);
  DXImage *image = source != nullptr ? source->image : nullptr;
  DXDataProvider *provider = image != nullptr ? image->dataProvider() : nullptr;
  if (provider == nullptr || provider->bytes() == nullptr || tile == nullptr || !fe_bitmap_ensure_data(tile) ||
      tile->rowbytes < 0)
    return;
  fe_bitmap_mark_dirty(tile);
  ByteReader reader{static_cast<const uint8_t *>(provider->bytes()), provider->size()};
  const size_t pixel = image->bitsPerPixel() / 8, source_row = image->bytesPerRow();
  if (x != 0 || y != 0) reader.skip(static_cast<size_t>(y) * source_row + static_cast<size_t>(x) * pixel);
  size_t row_length = pixel * static_cast<size_t>(tile->width);
  if (row_length > source_row || row_length > static_cast<size_t>(tile->rowbytes)) return;
  size_t source_gap = source_row - row_length;
  size_t destination_gap = static_cast<size_t>(tile->rowbytes) - row_length;
  // Whole source rows read in one go when they fit the tile's rows.
  if (source_gap <= destination_gap) {
    row_length = source_row;
    destination_gap -= source_gap;
    source_gap = 0;
  }
  auto *into = static_cast<uint8_t *>(tile->data);
  for (uint64_t row = 0; row < tile->height; row++) {
    for (size_t done = 0; done < row_length;) {
      size_t got = reader.read(into + done, row_length - done);
      if (got == 0) return;
      done += got;
    }
    if (row + 1 < tile->height) reader.skip(source_gap);
    into += row_length + destination_gap;
  }
}

void image_provider_draw(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *record) {
  auto *source = static_cast<image_provider_source *>(record);
  DXImage *image = source != nullptr ? source->image : nullptr;
  if (image == nullptr || tile == nullptr) return;
  const uint64_t width = image->width(), height = image->height();
  // A tile reaching beyond the source keeps zeros where nothing is drawn.
  if (x > width || y > height || tile->width > width - x || tile->height > height - y) {
    fe_bitmap_clear(tile);
  }
  if (!fe_bitmap_ensure_data(tile) || tile->rowbytes < 0) return;
  // Drawing needs an RGB output space: the record's, else the source's,
  // else device RGB.
  Ref<DXColorSpace> space(source->color_space != nullptr ? source->color_space : image->colorSpace());
  if (!space || DXColorSpaceGetModel(space.get()) != kDXColorSpaceModelRGB) space = DXColorSpaceCreateDeviceRGB();
  const uint32_t format = tile->format & 0x3F;
  DXContextRef context = DXBitmapContextCreate(tile->data, static_cast<size_t>(tile->width),
                                               static_cast<size_t>(tile->height), fe_format_bits_per_component(format),
                                               static_cast<size_t>(tile->rowbytes), space.get(),
                                               fe_format_DXBitmapInfo(format));
  if (context == nullptr) return;
  DXContextSetBlendMode(context, kDXBlendModeCopy);
  // The context's origin is its bottom-left corner.
  const DXRect placed = {{-static_cast<double>(x), static_cast<double>(y) + static_cast<double>(tile->height) -
                                                        static_cast<double>(height)},
                         {static_cast<double>(width), static_cast<double>(height)}};
  DXContextDrawImage(context, placed, image);
  DXContextFlush(context);
  DXContextRelease(context);
  fe_bitmap_mark_dirty(tile);
}
