// Fuzz target of image archives: any bytes are read by the keyed
// unarchiver with the classes an image archive may hold; an image that
// comes back is drawn (when small) into memory, which must not read past
// the pixels the archive gave. Drawing keeps to the CPU back end: the
// archive's decoding is what is fuzzed, not the OpenCL driver.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/runtime/autorelease_pool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("JX_DEFAULT_OPENCL_USAGE", "off", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MRAutoreleasePool pool;
  JXImage::classRecord();
  Ref<MRData> bytes = MRData::dataWithBytes(data, size);
  static const std::vector<std::string> allowed = {"JXImage", "MRData",  "MRString", "MRNumber",
                                                   "MRArray", "MRDictionary", "JXVector", "JXColor"};
  Ref<MRObject> root = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, bytes.get());
  auto* image = dynamic_cast<JXImage*>(root.get());
  if (image == nullptr) return 0;
  const DXRect extent = image->extent();
  if (!(extent.size.width <= 64 && extent.size.height <= 64)) return 0;
  std::vector<uint8_t> out(64 * 64 * 4);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(out.data(), 64 * 4, DXRectMake(0, 0, 64, 64), kJXFormatRGBA8);
  if (context) context->render(image);
  return 0;
}
