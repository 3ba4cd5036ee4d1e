// Fuzz target of the RAW filter and its image source: any bytes either give
// no filter, or a filter whose decode at full size and in a draft is
// refused or gives an image within the RAW pixel cap, and whose output,
// metadata and neutral picker run without fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/processing/raw/jx_raw_filter.h"
#include "platform/dizuzi/image_decode_raw.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  MRAutoreleasePool pool;
  Ref<MRData> data = MRData::dataWithBytes(bytes, length);
  Ref<JXRAWFilterImpl> f = JXRAWFilterImpl::filterWithImageData(data.get(), nullptr);
  if (!f) return 0;
  for (double scale : {1.0, 0.2}) {
    f->setValue_forKey(MRNumber::numberWithBool(scale < 1).get(), MRString::stringWithUTF8String("inputDraftMode").get());
    f->setValue_forKey(MRNumber::numberWithDouble(scale).get(), MRString::stringWithUTF8String("inputScaleFactor").get());
    // Bytes that became another kind of picture decode through that kind's
    // decoder, which its own target covers.
    DXImage* image = f->dxImage();
    if (image != nullptr && f->hasRawImageSource()) {
      if (image->width() * image->height() > dx::kRawMaxPixels || image->bitsPerPixel() != 64 ||
          image->dataProvider()->size() < image->bytesPerRow() * image->height())
        std::abort();
    }
    f->outputImage();
  }
  f->activeKeys();
  f->customAttributes();
  f->setTempTintAtPoint(DXPoint{12, 12});
  return 0;
}
