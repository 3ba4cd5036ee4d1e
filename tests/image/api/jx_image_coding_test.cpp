/*
 * Checks how images are written to and read from keyed archives. Two routes are used: a hand-made
 * coder whose maps can be inspected or filled directly, and a real archiver and unarchiver for
 * full round trips. Encoding into the coder shows which keys an image writes, while filling its
 * maps by hand feeds sizes to the decoder that no valid image would produce. Both routes meet in
 * the image's encodeWithCoder and initWithCoder methods.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

// A keyed coder that also keeps objects and booleans, so that archives can
// be inspected and written by hand.
class ImageTestCoder : public TestKeyedCoder {
  MR_DECLARE_CLASS(ImageTestCoder, TestKeyedCoder)

 public:
  // Objects are kept apart from the inherited values map, which holds the numbers. Code that asks
  // which keys exist has to look in both.
  std::map<std::string, Ref<MRObject>> objects;
  // Merges the keys of both maps into a set, so the tests can compare archives without caring
  // about the order of writing.
  std::set<std::string> keys() const {
    std::set<std::string> all;
    for (auto& [k, v] : values) all.insert(k);
    for (auto& [k, v] : objects) all.insert(k);
    return all;
  }
};

namespace {
ImageTestCoder* image_coder(MRObject* self) { return static_cast<ImageTestCoder*>(self); }
std::string key_text(MRObject* k) { return static_cast<MRString*>(k)->UTF8String(); }
void encode_object(MRObject* self, MRSelector, MRObject* v, MRObject* k) { image_coder(self)->objects[key_text(k)] = v; }
// Booleans share the number map as 1.0 or 0.0, so a stored false still counts as a written key and
// shows up in keys().
void encode_bool(MRObject* self, MRSelector, bool v, MRObject* k) { image_coder(self)->values[key_text(k)] = {'i', v ? 1.0 : 0.0, {}}; }
// A missing key and a stored 0 both read as false; containsValueForKey: is what tells them apart.
bool decode_bool(MRObject* self, MRSelector, MRObject* k) {
  auto& values = image_coder(self)->values;
  auto it = values.find(key_text(k));
  return it != values.end() && it->second.number != 0;
}
bool contains_any(MRObject* self, MRSelector, MRObject* k) { return image_coder(self)->keys().count(key_text(k)) != 0; }
// The list of allowed classes is ignored here, so a test may place any object under a key. The
// pointer returned is still held by the map, and a missing key gives null.
MRObject* decode_object(MRObject* self, MRSelector, MRObject*, MRObject* k) {
  auto& objects = image_coder(self)->objects;
  auto it = objects.find(key_text(k));
  return it == objects.end() ? nullptr : it->second.get();
}
}  // namespace

// The functions are reached by selector at run time, so each signature has to match what callers
// of that selector pass: self, the selector, then the arguments in order.
MR_DEFINE_CLASS(ImageTestCoder, TestKeyedCoder, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeObject:forKey:"), &encode_object);
  cls->addMethod(MR_SELECTOR("encodeBool:forKey:"), &encode_bool);
  cls->addMethod(MR_SELECTOR("decodeBoolForKey:"), &decode_bool);
  cls->addMethod(MR_SELECTOR("containsValueForKey:"), &contains_any);
  cls->addMethod(MR_SELECTOR("decodeObjectOfClasses:forKey:"), &decode_object);
})

namespace {

// Alpha is the first byte of each pixel and is always 0xFF, so any colour byte is valid as a
// premultiplied value. Other bytes are their index times 5 modulo 256: byte 5 is 25, byte 53 is
// 265 - 256 = 9. Rows have no padding.
Ref<DXImage> argb_image(size_t w, size_t h, DXColorSpace* space, bool interpolate = true,
                        DXColorRenderingIntent intent = kDXRenderingIntentDefault) {
  std::vector<uint8_t> pixels(w * h * 4);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (i % 4 == 0) ? 0xFF : static_cast<uint8_t>(i * 5);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  return DXImageCreate(w, h, 8, 32, w * 4, space, kDXImageAlphaPremultipliedFirst, provider.get(), nullptr,
                       interpolate, intent);
}

// A fresh coder for each call keeps keys of an earlier image out of the result.
std::set<std::string> archived_keys(JXImage* image) {
  Ref<ImageTestCoder> coder = MRMake<ImageTestCoder>();
  image->encodeWithCoder(coder.get());
  return coder->keys();
}

const std::vector<std::string> kAllowed = {"JXImage", "MRData", "MRString", "MRNumber", "MRDictionary", "MRArray"};

// An empty result covers three outcomes: no archive was made, nothing was decoded, or the decoded
// object is not an image. The class check has to come before the static_cast, which checks nothing
// itself.
Ref<JXImage> round_trip(JXImage* image, std::vector<std::string> allowed = kAllowed) {
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(image);
  if (!archive) return Ref<JXImage>();
  Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, archive.get());
  return back && back->isKindOfClass(JXImage::classRecord()) ? Ref<JXImage>(static_cast<JXImage*>(back.get()))
                                                             : Ref<JXImage>();
}

}  // namespace

// Which keys each kind of image writes.
TEST(JXImageCoding, KeysPerKind) {
  MRAutoreleasePool pool;
  Ref<DXColorSpace> device = DXColorSpaceCreateDeviceRGB();
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  // Interpolation on and the default intent are not written, so these three keys are the whole
  // archive. The device and generic spaces add no key either.
  const std::set<std::string> plain = {"JXDXImageData", "JXDXImageWidth", "JXDXImageHeight"};
  EXPECT_EQ(archived_keys(JXImage::imageWithDXImage(argb_image(4, 3, device.get()).get()).get()), plain);
  EXPECT_EQ(archived_keys(JXImage::imageWithDXImage(argb_image(4, 3, generic.get()).get()).get()), plain);
  std::set<std::string> still = plain;
  still.insert("JXDXImageInterp");
  // Turning interpolation off departs from the default, which adds exactly one key; the rendering
  // intent below behaves the same way.
  EXPECT_EQ(archived_keys(JXImage::imageWithDXImage(argb_image(4, 3, device.get(), false).get()).get()), still);
  std::set<std::string> intent = plain;
  intent.insert("JXDXImageRI");
  EXPECT_EQ(archived_keys(JXImage::imageWithDXImage(
                              argb_image(4, 3, device.get(), true, kDXRenderingIntentSaturation).get())
                              .get()),
            intent);

  Ref<MRData> data = MRData::dataWithBytes(std::vector<uint8_t>(48, 7).data(), 48);
  Ref<JXImage> bitmap = JXImage::imageWithBitmapData(data.get(), 16, DXSizeMake(4, 3), kJXFormatRGBA8);
  EXPECT_EQ(archived_keys(bitmap.get()),
            (std::set<std::string>{"JXData", "JXDataWidth", "JXDataHeight", "JXDataBPR", "JXDataFormat"}));

  Ref<JXImage> moved = bitmap->imageByApplyingTransform(DXAffineTransformMake(2, 0, 0, 2, 0, 0));
  // A transformed image writes no pixel keys of its own, nor those of the bitmap it came from.
  EXPECT_EQ(archived_keys(moved.get()), std::set<std::string>{});
  moved->setUserInfo(S("note").get());
  EXPECT_EQ(archived_keys(moved.get()), std::set<std::string>{"JXUserInfo"});
  // User information alone is not enough to rebuild an image, so the round trip ends with none.
  EXPECT_FALSE(round_trip(moved.get()));
}

// Archives read back as images of the same size and pixels.
TEST(JXImageCoding, RoundTrips) {
  MRAutoreleasePool pool;
  Ref<DXColorSpace> device = DXColorSpaceCreateDeviceRGB();
  Ref<JXImage> a = JXImage::imageWithDXImage(argb_image(5, 2, device.get()).get());
  a->setUserInfo(S("kept").get());
  Ref<JXImage> back = round_trip(a.get());
  ASSERT_TRUE(back);
  EXPECT_TRUE(DXRectEqualToRect(back->extent(), DXRectMake(0, 0, 5, 2)));
  EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(back->userInfo())), "kept");

  // Two rows of 20 bytes: 4 pixels take 16, and the last 4 are padding that the destination does
  // not have.
  std::vector<uint8_t> bytes(40);
  // Values rise within a pixel, as in 0, 3, 6, 9, so the last byte, alpha, is never below the
  // colours.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 3);
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<JXImage> b = JXImage::imageWithBitmapData(data.get(), 20, DXSizeMake(4, 2), kJXFormatRGBA8);
  Ref<JXImage> b2 = round_trip(b.get());
  ASSERT_TRUE(b2);
  std::vector<uint8_t> out(32);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(out.data(), 16, DXRectMake(0, 0, 4, 2), kJXFormatRGBA8, plain.get());
  context->render(b2.get());
  // Strides differ, so rows are compared one by one: row 1 starts at byte 16 of the output but at
  // byte 20 of the source. The padding is left out.
  for (int y = 0; y < 2; y++) EXPECT_EQ(0, std::memcmp(&out[y * 16], &bytes[y * 20], 16)) << y;
}

// The user information decodes only property-list and value classes.
TEST(JXImageCoding, UserInfoAllowList) {
  MRAutoreleasePool pool;
  Ref<JXFilter> filter = JXFilter::filterWithName(S("JXColorMatrix").get());
  ASSERT_TRUE(filter);
  Ref<JXImage> image = JXImage::imageWithDXImage(argb_image(2, 2, DXColorSpaceCreateDeviceRGB().get()).get());
  image->setUserInfo(filter.get());
  std::vector<std::string> allowed = kAllowed;
  // The filter's class is added to the caller's list on purpose. The image still decodes but its
  // user information is null, which shows that the caller's list does not widen what user
  // information accepts.
  allowed.push_back(MRStringFromClass(filter->isa()));
  allowed.push_back("JXFilter");
  Ref<JXImage> back = round_trip(image.get(), allowed);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->userInfo(), nullptr);
}

// Form A sizes that do not hold what they describe give no image.
TEST(JXImageCoding, HostileFormA) {
  MRAutoreleasePool pool;
  struct Case {
    const char* name;
    int32_t width, height, bpr, bpp;
    // The row that fits needs 4 pixels x 4 bytes = 16 per row and 3 x 16 = 48 in all. The failing
    // rows each break one of these: 12 is less than 16, 47 is less than 48, and 0x7FFFFFFF squared
    // is far beyond 32 bits.
    size_t length;
  } cases[] = {
      {"fits", 4, 3, 16, 32, 48},
      {"negative width", -4, 3, 16, 32, 48},
      {"negative height", 4, -3, 16, 32, 48},
      {"negative rows", 4, 3, -16, 32, 48},
      {"short rows", 4, 3, 12, 32, 48},
      {"short data", 4, 3, 16, 32, 47},
      {"overflowing rows", 4, 0x7FFFFFFF, 0x7FFFFFFF, 32, 48},
      {"negative bpp", 4, 3, 16, -32, 48},
  };
  for (const Case& c : cases) {
    Ref<ImageTestCoder> coder = MRMake<ImageTestCoder>();
    coder->objects["JXDXImageData"] = MRData::dataWithBytes(std::vector<uint8_t>(c.length, 0xFF).data(), c.length);
    // A double holds every 32-bit integer exactly, so negative and extreme sizes reach the decoder
    // unchanged.
    coder->values["JXDXImageWidth"] = {'i', double(c.width), {}};
    coder->values["JXDXImageHeight"] = {'i', double(c.height), {}};
    coder->values["JXDXImageBPR"] = {'i', double(c.bpr), {}};
    coder->values["JXDXImageBPP"] = {'i', double(c.bpp), {}};
    Ref<JXImage> image = MRMake<JXImage>();
    // The expected result hangs on the case's name: renaming "fits" would turn its expectation
    // around.
    EXPECT_EQ(image->initWithCoder(coder.get()), std::string(c.name) == "fits") << c.name;
  }
}

// A coder that is not keyed: encoding raises, decoding gives nothing.
TEST(JXImageCoding, NonKeyedCoder) {
  MRAutoreleasePool pool;
  Ref<ImageTestCoder> coder = MRMake<ImageTestCoder>();
  coder->keyed = false;
  Ref<JXImage> image = api_test::image(2, 2);
  try {
    image->encodeWithCoder(coder.get());
    // ADD_FAILURE records the problem without leaving the test, so the decoding half below still
    // runs.
    ADD_FAILURE() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXRequiresKeyedArchiver");
    EXPECT_STREQ(e.reason(), "Rizod doesn't support old-style archiving");
  }
  Ref<JXImage> fresh = MRMake<JXImage>();
  // Unlike encoding, decoding reports the unsuitable coder through its return value; an exception
  // here would fail the test.
  EXPECT_FALSE(fresh->initWithCoder(coder.get()));
}
