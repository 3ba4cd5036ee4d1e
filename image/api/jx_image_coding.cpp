// Keyed archiving of images: the pixels of a 2D-graphics image (form A) or
// of the node's own bitmap (form B), and the user information. Archives
// never hold the lazy graph of an image; images whose node holds no pixels
// write their user information alone.
#include <cstring>
#include <vector>

#include "image/api/filters/filter_coding.h"
#include "image/api/jx_coder.h"
#include "image/api/jx_image.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_operations.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

// Writes an image as keyed values and rebuilds it from them. encodeWithCoder uses form A when
// dxImageRepresentation yields an image and otherwise tries form B; initWithCoder looks for form A
// first, falls back to form B, then takes over the node of the image it made. Objects are read
// through decode_of, which limits their classes. Form A leaves out values equal to a default, so
// the defaults tested in encode_form_a and those supplied in decode_form_a must stay the same.
Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// The object under the key when it (and all it holds) is of the named
// classes; null otherwise.
Ref<MRObject> decode_of(MRObject* coder, const char* key, std::initializer_list<const char*> names) {
  // Owns the strings for the length of the call, because objects holds only bare pointers to them.
  std::vector<Ref<MRString>> held;
  std::vector<MRObject*> objects;
  for (const char* n : names) {
    held.push_back(S(n));
    objects.push_back(held.back().get());
  }
  Ref<MRArray> allowed = MRArray::arrayWithObjects(objects.data(), objects.size());
  return Ref<MRObject>(MRSend<MRObject*>(coder, MR_SELECTOR("decodeObjectOfClasses:forKey:"),
                                         static_cast<MRObject*>(allowed.get()), static_cast<MRObject*>(S(key).get())));
}

// The user information may be property-list values and the image API's
// value classes, nothing else.
Ref<MRObject> decode_user_info(MRObject* coder) {
  return decode_of(coder, "JXUserInfo",
                   {"MRString", "MRNumber", "MRData", "MRDate", "MRArray", "MRDictionary", "MRNull", "JXVector",
                    "JXColor"});
}

Ref<MRData> decode_data(MRObject* coder, const char* key) {
  Ref<MRObject> d = decode_of(coder, key, {"MRData"});
  // The class is checked again here because the static_cast below depends on it, whatever the
  // coder returned.
  if (!d || !d->isKindOfClass(MRData::classRecord())) return Ref<MRData>();
  return Ref<MRData>(static_cast<MRData*>(d.get()));
}

// Tells a missing key from a stored zero: without "JXDXImageBPC" the result is the fallback 8,
// while a stored 0 comes back as 0 and is refused by the caller.
int32_t int_or(MRObject* coder, const char* key, int32_t fallback) {
  return JXCoderContainsValue(coder, key) ? JXCoderDecodeInt(coder, key) : fallback;
}

// Form A: the 2D-graphics image's pixels, as they are when they are device
// RGB bytes without a decode array, else redrawn as 8-bit premultiplied
// ARGB.
void encode_form_a(MRObject* coder, DXImage* image) {
  const size_t width = image->width(), height = image->height();
  // These are not const because the redraw below replaces them; the keys written at the end must
  // describe the bytes stored, not the source image.
  size_t bpc = image->bitsPerComponent(), bpp = image->bitsPerPixel(), bpr = image->bytesPerRow();
  uint32_t alpha = image->bitmapInfo() & kDXBitmapAlphaInfoMask;
  Ref<MRData> data;
  DXColorSpace* space = image->colorSpace();
  DXDataProvider* provider = image->dataProvider();
  const void* bytes = provider != nullptr ? provider->bytes() : nullptr;
  if (image->decode() == nullptr && space != nullptr && space->kind() == DXColorSpace::Kind::DeviceRGB &&
      bytes != nullptr) {
    data = MRData::dataWithBytes(bytes, provider->size());
  } else {
    // Rows are packed without padding, so a redrawn image 100 pixels wide has 400 bytes per row
    // and needs none of the optional layout keys.
    bpr = width * 4;
    bpc = 8;
    bpp = 32;
    alpha = kDXImageAlphaPremultipliedFirst;
    Ref<MRMutableData> pixels = MRMutableData::dataWithLength(bpr * height);
    if (!pixels) return;
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    if (DXContextRef context = DXBitmapContextCreate(pixels->mutableBytes(), width, height, 8, bpr, rgb.get(),
                                                     kDXImageAlphaPremultipliedFirst)) {
      // Copy mode replaces the buffer's pixels, alpha included, instead of compositing the image
      // over them.
      DXContextSetBlendMode(context, kDXBlendModeCopy);
      DXContextDrawImage(context, DXRectMake(0, 0, double(width), double(height)), image);
      // Drawing has to reach the buffer before the context goes, since the same buffer is archived
      // next.
      DXContextFlush(context);
      DXContextRelease(context);
    }
    data = pixels;
  }
  JXCoderEncodeObject(coder, data.get(), "JXDXImageData");
  JXCoderEncodeInt(coder, static_cast<int32_t>(width), "JXDXImageWidth");
  JXCoderEncodeInt(coder, static_cast<int32_t>(height), "JXDXImageHeight");
  // From here on a key is written only when its value differs from what decode_form_a assumes in
  // its absence.
  if (bpc != 8) JXCoderEncodeInt(coder, static_cast<int32_t>(bpc), "JXDXImageBPC");
  if (bpp != 32) JXCoderEncodeInt(coder, static_cast<int32_t>(bpp), "JXDXImageBPP");
  // Written only for padded or unusual rows: at 32 bits and 100 pixels the expected 400 is left
  // out and 416 is stored. Below 8 bits per pixel the integer division gives 0, so the real row
  // length is stored.
  if (bpr != bpp / 8 * width) JXCoderEncodeInt(coder, static_cast<int32_t>(bpr), "JXDXImageBPR");
  if (alpha != kDXImageAlphaPremultipliedFirst) JXCoderEncodeInt(coder, static_cast<int32_t>(alpha), "JXDXImageAlphaInfo");
  if (!image->shouldInterpolate()) JXCoderEncodeBool(coder, false, "JXDXImageInterp");
  if (image->renderingIntent() != kDXRenderingIntentDefault)
    JXCoderEncodeInt(coder, static_cast<int32_t>(image->renderingIntent()), "JXDXImageRI");
}

// Form A read back, after checking that the sizes hold what they describe.
Ref<JXImage> decode_form_a(MRObject* coder, const MRData* data) {
  const int32_t width = int_or(coder, "JXDXImageWidth", 0), height = int_or(coder, "JXDXImageHeight", 0);
  const int32_t bpc = int_or(coder, "JXDXImageBPC", 8), bpp = int_or(coder, "JXDXImageBPP", 32);
  if (width <= 0 || height <= 0 || bpc <= 0 || bpp <= 0) return Ref<JXImage>();
  // The least bytes a row can take, rounded up from bits: 1 bit per pixel and 100 pixels give 107
  // / 8 = 13. The 64-bit product keeps large stored values from overflowing.
  const int64_t row = (int64_t(bpp) * width + 7) / 8;
  // The fallback mirrors the test in encode_form_a. For pixels under 8 bits it is 0, which the
  // check against row then refuses, so such images need the key.
  const int32_t bpr = int_or(coder, "JXDXImageBPR", static_cast<int32_t>((int64_t(bpp) >> 3) * width));
  const int32_t alpha = int_or(coder, "JXDXImageAlphaInfo", kDXImageAlphaPremultipliedFirst);
  const int32_t intent = int_or(coder, "JXDXImageRI", kDXRenderingIntentDefault);
  if (bpr < row || alpha < 0 || intent < 0 || intent > kDXRenderingIntentSaturation) return Ref<JXImage>();
  uint64_t needed = 0;
  // The last row counts at full length too: 10 rows of 416 bytes need 4160. Longer data is
  // accepted.
  if (__builtin_mul_overflow(uint64_t(bpr), uint64_t(height), &needed) || data->length() < needed)
    return Ref<JXImage>();
  const bool interpolate = JXCoderContainsValue(coder, "JXDXImageInterp") ? JXCoderDecodeBool(coder, "JXDXImageInterp")
                                                                           : true;
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(data->bytes(), data->length());
  // The archive names no colour space because encode_form_a stores device RGB pixels in both of
  // its branches.
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> image = DXImageCreate(size_t(width), size_t(height), size_t(bpc), size_t(bpp), size_t(bpr), rgb.get(),
                                     static_cast<uint32_t>(alpha), provider.get(), nullptr, interpolate,
                                     static_cast<DXColorRenderingIntent>(intent));
  if (!image) return Ref<JXImage>();
  return JXImage::imageWithDXImage(image.get());
}

// Form B: the node's own bitmap.
bool encode_form_b(MRObject* coder, fe_image_struct* node, DXRect extent) {
  fe_bitmap_struct* bitmap = fe_image_get_static_bitmap(node);
  // The data is asked for before it is read below. A bitmap with zero or negative row bytes is not
  // written, as initWithCoder refuses a negative row length.
  if (bitmap == nullptr || !fe_bitmap_ensure_data(bitmap) || bitmap->rowbytes <= 0) return false;
  const uint64_t bytes = static_cast<uint64_t>(bitmap->imagebytes) * bitmap->depth;
  Ref<MRData> data = MRData::dataWithBytes(bitmap->data, bytes);
  JXCoderEncodeObject(coder, data.get(), "JXData");
  // The size comes from the image's extent, with any fraction cut off.
  JXCoderEncodeInt(coder, static_cast<int32_t>(extent.size.width), "JXDataWidth");
  JXCoderEncodeInt(coder, static_cast<int32_t>(extent.size.height), "JXDataHeight");
  JXCoderEncodeInt(coder, static_cast<int32_t>(bitmap->rowbytes), "JXDataBPR");
  JXCoderEncodeInt(coder, static_cast<int32_t>(bitmap->format), "JXDataFormat");
  return true;
}

}  // namespace

void JXImage::encodeWithCoder(MRObject* coder) const {
  if (!JXCoderAllowsKeyedCoding(coder))
    MRException::raise("JXRequiresKeyedArchiver", "Rizod doesn't support old-style archiving");
  // Without a node nothing is written, not even the user information.
  if (node_ == nullptr) return;
  Ref<DXImage> image = dxImageRepresentation();
  // The result of encode_form_b is not looked at: when it writes no pixels, the user information
  // still follows.
  if (image)
    encode_form_a(coder, image.get());
  else
    encode_form_b(coder, node_, extent());
  if (MRObject* info = userInfo()) JXCoderEncodeObject(coder, info, "JXUserInfo");
}

bool JXImage::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  Ref<JXImage> made;
  // Form A data that is present but cannot be turned into an image does not end the decoding; form
  // B is tried next.
  if (JXCoderContainsValue(coder, "JXDXImageData"))
    if (Ref<MRData> data = decode_data(coder, "JXDXImageData")) made = decode_form_a(coder, data.get());
  if (!made) {
    Ref<MRData> data = decode_data(coder, "JXData");
    // With neither form present there is no image to make, so an archive of user information alone
    // ends here with false.
    if (!data) return false;
    const int32_t bpr = JXCoderDecodeInt(coder, "JXDataBPR"), format = JXCoderDecodeInt(coder, "JXDataFormat");
    const int32_t width = JXCoderDecodeInt(coder, "JXDataWidth"), height = JXCoderDecodeInt(coder, "JXDataHeight");
    // Checked before the conversion to size_t, which would turn -1 into a huge row length.
    if (bpr < 0 || width < 0 || height < 0) return false;
    made = imageWithBitmapData(data.get(), size_t(bpr), DXSizeMake(width, height), format);
  }
  // An object that already has a node is left as it is.
  if (!made || node_ != nullptr) return false;
  // The added reference is for this object, since made gives up its own when the function returns.
  if (!_initWithfeImage(static_cast<fe_image_struct*>(fe_retain(made->_feImage())))) return false;
  // User information that is missing or cannot be decoded does not undo the image; the result is
  // still true.
  if (JXCoderContainsValue(coder, "JXUserInfo"))
    if (Ref<MRObject> info = decode_user_info(coder)) setUserInfo(info.get());
  return true;
}
