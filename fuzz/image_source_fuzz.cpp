// Fuzz target of the image sources: any bytes either give no source, or a
// source whose every picture (up to the first four) decodes into an image
// of the promised layout or is refused; pictures are never larger than the
// size limits allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    if (image->width() > kDXImageSourceMaxSide || image->height() > kDXImageSourceMaxSide ||
        image->width() * image->height() > kDXImageSourceMaxPixels || image->bitsPerPixel() != 32 ||
        image->dataProvider()->size() < image->bytesPerRow() * image->height())
      std::abort();
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes, length);
  if (provider) DXImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kDXRenderingIntentDefault);
  return 0;
}
