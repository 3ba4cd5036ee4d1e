// The exported functions that make 2D-graphics images from luma and chroma
// planes (and, as an entry point only, from Bayer data).

#include "helvin/JXYCbCrImage.h"

#include <mutex>

#include "filters/processing/raw/jx_ycbcr_reconstruction.h"
#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

// The string lives as long as the returned Ref; a get() on the temporary is good only until the
// end of the full expression.
Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// One context for the process, without output colour matching; its output
// colour space changes per call, so calls are serialised.
std::once_flag contextOnce;
// Its reference is leaked, so it lasts for the process. If creation yields null, call_once does
// not run again and every later call returns null.
JXContext* sharedContext = nullptr;
std::mutex callMutex;

}  // namespace

extern "C" DXImage* JXCreateDXImageRefFromYCbCrData(DXImage* y, DXImage* cb, DXImage* cr, DXColorSpace* colorSpace,
                                                    double offsetX, double offsetY) {
  if (!y || !cb || !cr) return nullptr;
  MRAutoreleasePool pool;
  std::call_once(contextOnce, [] {
    Ref<MRDictionary> options =
        MRDictionary::dictionaryWithPairs({{S(kJXContextOutputColorSpace).get(), MRNull::null()}});
    sharedContext = JXBitmapContext::contextWithOptions(options.get()).leak();
  });
  if (!sharedContext) return nullptr;
  // Held until return, so the colour space set below is still the one in place when the image is
  // rendered.
  std::lock_guard<std::mutex> lock(callMutex);

  Ref<DXColorSpace> space = colorSpace ? Ref<DXColorSpace>(colorSpace) : DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  sharedContext->setObject_forKey(space.get(), S(kJXContextOutputColorSpace).get());

  // The planes hold coded luma and chroma rather than RGB, so all three are loaded with a null
  // colour space.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S(kJXImageColorSpace).get(), MRNull::null()}});
  Ref<JXImage> luma = JXImage::imageWithDXImage(y, unmatched.get());
  // The locals are named for the chroma difference they carry: red is Cr, blue is Cb. The
  // parameters come in the order cb, cr.
  Ref<JXImage> red = JXImage::imageWithDXImage(cr, unmatched.get());
  Ref<JXImage> blue = JXImage::imageWithDXImage(cb, unmatched.get());
  if (!luma || !red || !blue) return nullptr;

  JXYCbCrSubsampledReconstruction::classRecord();
  Ref<JXFilter> filter = JXFilter::filterWithName(S("JXYCbCrSubsampledReconstruction").get());
  if (!filter) return nullptr;
  filter->setValue_forKey(luma.get(), S("inputImage").get());
  filter->setValue_forKey(red.get(), S("inputCrImage").get());
  filter->setValue_forKey(blue.get(), S("inputCbImage").get());
  filter->setValue_forKey(JXVector::vectorWithX(offsetX, offsetY).get(), S("inputOffset").get());
  filter->setValue_forKey(space.get(), S("inputColorSpace").get());
  Ref<MRObject> result = filter->valueForKey(S("outputImage").get());
  // Null both when the filter gives no output and when the output is not an image.
  auto* out = dynamic_cast<JXImage*>(result.get());
  if (!out) return nullptr;
  // Renders the whole extent to 8-bit ARGB in the space given to the filter and the context. The
  // caller takes over the reference.
  return sharedContext->createDXImage(out, out->extent(), kJXFormatARGB8, space.get()).leak();
}

// Takes no input and gives null on every call.
extern "C" DXImage* JXGetDXImageRefFromBayerData(void) { return nullptr; }
