// Fuzz target of the image sources: any bytes either give no source, or a
// source whose every picture (up to the first four) decodes into an image
// of the promised layout or is refused; pictures are never larger than the
// size limits allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dizuzi/image_decode_raw.h"
#include "platform/dizuzi/image_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  Ref<MRData> data = MRData::dataWithBytes(bytes, length);
  Ref<DXImageSource> source = DXImageSourceCreateWithData(data.get(), nullptr);
  if (!source) return 0;
  size_t count = DXImageSourceGetCount(source.get());
  if (count > kDXImageSourceMaxImages) std::abort();
  for (size_t i = 0; i < count && i < 4; ++i) {
    Ref<DXImage> image = DXImageSourceCreateImageAtIndex(source.get(), i, nullptr);
    if (!image) continue;
    // RAW pictures have a cap of their own and 16-bit components.
    bool raw = source->kind() == DXImageSourceKind::RAW;
    size_t maxSide = raw ? dx::kRawMaxPixels : kDXImageSourceMaxSide;
    size_t maxPixels = raw ? dx::kRawMaxPixels : kDXImageSourceMaxPixels;
    if (image->width() > maxSide || image->height() > maxSide || image->width() * image->height() > maxPixels ||
        image->bitsPerPixel() != (raw ? 64u : 32u) ||
        image->dataProvider()->size() < image->bytesPerRow() * image->height())
      std::abort();
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes, length);
  if (provider) DXImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kDXRenderingIntentDefault);
  return 0;
}
