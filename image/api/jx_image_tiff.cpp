// Debugging aids of images: writing an image into a TIFF file, and the
// printed description of its node.
#include <mutex>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/engine/description.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_destination.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

namespace {

// One context for every call, made once and kept for the process.
JXContext* tiff_context() {
  static JXContext* context = JXContext::context().leak();
  return context;
}

}  // namespace

void JXImage::writeToTIFF(const MRString* path) const {
  if (path == nullptr) return;
  JXContext* context = tiff_context();
  if (context == nullptr) return;
  DXRect rect = extent();
  if (DXRectIsInfinite(rect)) rect = DXRectMake(0, 0, 1024, 1024);
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  Ref<DXImage> rendered =
      context->createDXImage(const_cast<JXImage*>(this), rect, kJXFormatRGBA16, generic.get());
  if (rendered) {
    Ref<MRURL> url = MRURL::fileURLWithPath(path);
    if (Ref<DXImageDestination> destination = DXImageDestinationCreateWithURL(url.get(), "public.tiff", 1, nullptr)) {
      DXImageDestinationAddImage(destination.get(), rendered.get(), nullptr);
      DXImageDestinationFinalize(destination.get());
    }
  }
  context->clearCaches();
}

Ref<MRString> JXImage::description() const {
  if (node_ != nullptr)
    if (Ref<MRString> text = fe_object_copy_pretty_description(node_)) return text;
  return MRString::stringWithUTF8String("{JXImage}");
}
