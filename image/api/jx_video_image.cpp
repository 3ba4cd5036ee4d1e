// Images over video buffers: the provider image, the matrix fix-up and the
// clean-rectangle crop.
#include "image/api/jx_video_image.h"

#include <cstring>
#include <string>
#include <mutex>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image_provider.h"
#include "image/api/jx_provider_delegates.h"
#include "image/api/jx_vector.h"
#include "image/api/option_values.h"
#include "image/engine/nodes/image_nodes.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/libsystem/spin_lock.h"

const char* const kJXImageAutoApplyVideoFilter = "autoApplyVideoFilter";
const char* const kJXImageApplyGeometryCorrectionVideoFilter = "applyGeometryCorrectionVideoFilter";
const char* const kJXImageApplyColorspaceCorrectionVideoFilter = "applyColorspaceCorrectionVideoFilter";
const char* const kJXImageApplyColorCorrectionVideoFilter = "applyColorCorrectionVideoFilter";
const char* const kJXImageApplyGammaCorrectionVideoFilter = "applyGammaCorrectionVideoFilter";
const char* const kJXImageIgnorePixelFormatFor601Fixup = "ignorePixelFormatFor601Fixup";

namespace {

// Guards the making and every use of the two shared fix-up filters.
sys::SpinLock& fixup_lock() {
  // Made on first use. Each fix-up filter is one shared object with a settable input, so setting
  // that input and reading the output must happen within one hold of this lock.
  static sys::SpinLock lock;
  return lock;
}

Ref<MRString> str(const char* text) { return MRString::stringWithUTF8String(text); }

// Row vectors (R, G, B) of the colour matrix that takes the 601 decoding
// of a buffer of the matrix to the right colours.
JXFilter* make_fixup(const double (&rows)[3][3]) {
  // Inputs that are not set below keep the values setDefaults gave them. The fourth component of
  // each vector is 0, so alpha adds nothing to the colours.
  Ref<JXFilter> filter = JXFilter::filterWithName(str("JXColorMatrix").get());
  if (!filter) return nullptr;
  filter->setDefaults();
  const char* keys[3] = {"inputRVector", "inputGVector", "inputBVector"};
  for (int i = 0; i < 3; i++) {
    Ref<JXVector> v = JXVector::vectorWithX(rows[i][0], rows[i][1], rows[i][2], 0);
    filter->setValue_forKey(v.get(), str(keys[i]).get());
  }
  return filter.leak();  // kept for the process
}

// Under the fix-up lock.
JXFilter* fixup_filter_locked(const char* matrix) {
  // Null until first asked for. When making a filter fails its pointer stays null, so the next
  // call tries again.
  static JXFilter* f709 = nullptr;
  static JXFilter* f240 = nullptr;
  if (matrix == nullptr) return nullptr;
  if (std::strcmp(matrix, kZZAreraBufferYCbCrMatrix_ITU_R_709_2) == 0) {
    // Each row sums to 1 within rounding (1.0864 - 0.0723492 - 0.0140508 = 1), so greys and white
    // keep their values and only coloured pixels shift. The 240M rows below keep the same rule.
    static const double rows[3][3] = {{1.0864, -0.0723492, -0.0140508},
                                      {0.0965462, 0.845052, 0.0584022},
                                      {-0.0141063, -0.0276937, 1.0418}};
    if (f709 == nullptr) f709 = make_fixup(rows);
    return f709;
  }
  if (std::strcmp(matrix, kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995) == 0) {
    static const double rows[3][3] = {{1.087, -0.0728516, -0.0141484},
                                      {0.0989283, 0.861627, 0.0394443},
                                      {-0.00911174, -0.0178883, 1.027}};
    if (f240 == nullptr) f240 = make_fixup(rows);
    return f240;
  }
  return nullptr;
}

// The matrix attachment as text, or null.
const char* matrix_of(ZZAreraBufferRef buffer, std::string* keep) {
  // The returned text belongs to the string in keep, so it is valid only while that string lives
  // unchanged. An attachment that is missing or not a string counts as no matrix.
  auto* value = reinterpret_cast<const MRObject*>(ZVBufferGetAttachment(buffer, kZZAreraBufferYCbCrMatrixKey, nullptr));
  if (value == nullptr || !value->isKindOfClass(MRString::classRecord())) return nullptr;
  *keep = static_cast<const MRString*>(value)->UTF8String();
  return keep->c_str();
}

// 0 stands for a pixel format that is not handled, and the caller then returns no image.
int32_t image_format(uint32_t type) {
  if (type == 0x00000020) return kJXFormatARGB8;
  if (type == 0x42475241) return kJXFormatBGRA8;  // 'BGRA'
  if (type == 0x32767579) return kJXFormatCbYCrY8;  // '2vuy'
  if (type == 0x79757673) return kJXFormatYCbYCr8;  // 'yuvs'
  return 0;
}

// A filter that yields nothing, or an object that is not an image, gives null, which the callers
// treat as a failed step.
Ref<JXImage> output_of(JXFilter* filter) {
  Ref<MRObject> out = filter->valueForKey(str("outputImage").get());
  if (!out || !out->isKindOfClass(JXImage::classRecord())) return Ref<JXImage>();
  return Ref<JXImage>(static_cast<JXImage*>(out.get()));
}

}  // namespace

JXFilter* JXVideoFixupFilter(const char* matrix) {
  std::lock_guard<sys::SpinLock> hold(fixup_lock());
  return fixup_filter_locked(matrix);
}

// Works in a fixed order: provider options, colour space, provider image with or without the
// fix-up, crop, metadata. The provider options must be complete before the provider image is made
// from them, and the crop must follow the fix-up because it works on whichever image came out of
// that choice.
Ref<JXImage> JXImageWithZZAreraBuffer(ZZAreraBufferRef buffer, const MRDictionary* options) {
  if (buffer == nullptr) return Ref<JXImage>();
  Ref<JXZZAreraProviderDelegate> delegate = MRMake<JXZZAreraProviderDelegate>();
  double width = 0, height = 0;
  ZZAreraBufferGetEncodedSize(buffer, &width, &height);
  const int32_t format = image_format(ZZAreraBufferGetPixelFormatType(buffer));
  if (format == 0) return Ref<JXImage>();
  Ref<MRString> flipped = str(ZZAreraBufferIsFlipped(buffer) ? "yes" : "no");

  // The delegate is made without the buffer. The buffer travels in this dictionary instead, boxed
  // as an object, and the dictionary goes to the provider under "user_info".
  Ref<MRMutableDictionary> info = MRMutableDictionary::dictionary();
  Ref<JXZZAreraBufferBox> box = MRMake<JXZZAreraBufferBox>(buffer);
  info->setObject(box.get(), str(kJXZZAreraBuffer).get());
  Ref<MRMutableDictionary> provider_options;
  bool master = true, geometry = true, ignore_format = false;
  JXFilter* fixup = nullptr;
  if (options != nullptr) {
    if (MRObject* cache = JXOptionValue(options, kJXZZAreraTextureCacheOptions))
      info->setObject(cache, str(kJXZZAreraTextureCacheOptions).get());
    if (MRObject* auto_apply = JXOptionValue(options, kJXImageAutoApplyVideoFilter)) {
      if (auto_apply->isKindOfClass(MRNumber::classRecord())) {
        // A number sets both switches that the crop tests below. A dictionary can change geometry
        // alone, and an object of another class leaves the defaults.
        master = geometry = static_cast<MRNumber*>(auto_apply)->boolValue();
      } else if (auto_apply->isKindOfClass(MRDictionary::classRecord())) {
        auto* switches = static_cast<MRDictionary*>(auto_apply);
        if (MRObject* g = JXOptionValue(switches, kJXImageApplyGeometryCorrectionVideoFilter))
          geometry = JXOptionBool(g);
      }
    }
    // A copy, so the caller's dictionary stays as it was. Setting "user_info" after the copy
    // replaces an entry the caller had there, while "flipped" is filled in only when the caller
    // gave none.
    provider_options = MRMutableDictionary::dictionaryWithDictionary(options);
    provider_options->setObject(info.get(), str("user_info").get());
    if (JXOptionValue(options, "flipped") == nullptr) provider_options->setObject(flipped.get(), str("flipped").get());
    std::string matrix_text;
    if (const char* matrix = matrix_of(buffer, &matrix_text)) {
      // This hold covers the lookup and ends before the filter is used; the lock is taken again
      // for that. The pointer stays valid in between because the shared filters are never
      // released.
      std::lock_guard<sys::SpinLock> hold(fixup_lock());
      fixup = fixup_filter_locked(matrix);
    }
    ignore_format = JXOptionBool(JXOptionValue(options, kJXImageIgnorePixelFormatFor601Fixup));
  } else {
    provider_options = MRMutableDictionary::dictionary();
    provider_options->setObject(info.get(), str("user_info").get());
    provider_options->setObject(flipped.get(), str("flipped").get());
  }

  // The caller's space comes first, then the buffer's own, then device RGB. A "color_space" value
  // of another class is passed over, and null options simply find no value.
  Ref<DXColorSpace> space;
  MRObject* given = JXOptionValue(options, "color_space");
  if (given != nullptr && given->isKindOfClass(DXColorSpace::classRecord()))
    space = Ref<DXColorSpace>(static_cast<DXColorSpace*>(given));
  else if (void* own = ZZAreraBufferGetColorSpace(buffer))
    space = Ref<DXColorSpace>(static_cast<DXColorSpace*>(static_cast<MRObject*>(own)));
  else
    space = DXColorSpaceCreateDeviceRGB();

  // NaN, negative values and values from 4294967296 up become 0. NaN fails the first comparison,
  // so it never reaches the cast. A fraction is cut off: 1919.5 gives 1919.
  auto dimension = [](double v) -> uint64_t { return v >= 0 && v < 4294967296.0 ? static_cast<uint64_t>(v) : 0; };
  const bool yuv = format == kJXFormatCbYCrY8 || format == kJXFormatYCbYCr8;
  Ref<JXImage> image;
  if (fixup != nullptr && (yuv || ignore_format)) {
    // The raw image is not colour matched: the fix-up works on the decoded
    // values, and the result is tagged with the space afterwards.
    Ref<JXImage> raw = JXImageWithImageProvider(delegate.get(), dimension(width), dimension(height), format, nullptr,
                                                provider_options.get());
    if (!raw) return Ref<JXImage>();
    Ref<JXImage> fixed;
    {
      // Setting the input and reading the output share one hold. Otherwise another thread could
      // set its own image in between, and this call would return a picture of the wrong buffer.
      std::lock_guard<sys::SpinLock> hold(fixup_lock());
      fixup->setValue_forKey(raw.get(), str("inputImage").get());
      fixed = output_of(fixup);
    }
    if (!fixed) return Ref<JXImage>();
    // This filter is made for this call alone, so it is used outside the lock.
    Ref<JXFilter> tag = JXFilter::filterWithName_keysAndValues(
        str("JXTagWithColorSpace").get(),
        {str("inputImage").get(), fixed.get(), str("inputColorSpace").get(), space.get(), nullptr});
    image = tag ? output_of(tag.get()) : Ref<JXImage>();
  } else {
    image = JXImageWithImageProvider(delegate.get(), dimension(width), dimension(height), format, space.get(),
                                     provider_options.get());
  }
  if (!image) return Ref<JXImage>();

  if (master && geometry && ZZAreraBufferHasCleanRect(buffer)) {
    // A clean rectangle of 704 by 480 at (8, 4) leaves a cropped image whose corner is at (8, 4),
    // and the translation by (-8, -4) takes that corner to (0, 0). A failed crop returns null, not
    // the uncropped image.
    double x = 0, y = 0, w = 0, h = 0;
    ZZAreraBufferGetCleanRect(buffer, &x, &y, &w, &h);
    Ref<JXVector> rect = JXVector::vectorWithX(x, y, w, h);
    Ref<JXFilter> crop = JXFilter::filterWithName_keysAndValues(
        str("JXCrop").get(), {str("inputImage").get(), image.get(), str("inputRectangle").get(), rect.get(), nullptr});
    Ref<JXImage> cropped = crop ? output_of(crop.get()) : Ref<JXImage>();
    if (!cropped) return Ref<JXImage>();
    // The clean rectangle is brought to the origin.
    image = cropped->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, -x, -y));
    if (!image) return Ref<JXImage>();
  }
  // Set last, so that the entry goes on the image that is returned and not on one that the
  // tagging, crop or translation was built over.
  Ref<MRString> metadata = str("colorspace");
  fe_image_set_metadata_for_key(image->_feImage(), space.get(), metadata.get());
  return image;
}
