/*
 * Builds video buffers over patterned memory, turns them into images and checks what their format,
 * attachments and options do to the result. Frame supplies the buffer with its matrix and clean
 * aperture, and JXImageWithZZAreraBuffer makes the image. Plain pixels are compared byte for byte,
 * while cropping is seen in the extent. Matrix correction is seen indirectly: the correcting
 * filters are shared, so a changed input image on one of them shows that it was used.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_vector.h"
#include "image/api/jx_video_image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

// A buffer over its own bytes (a pattern), with an optional matrix and
// clean aperture.
struct Frame {
  std::vector<uint8_t> bytes;
  ZZAreraBufferRef buffer = nullptr;
  // A matrix of null or a clean width of 0 leaves that attachment out.
  Frame(uint32_t type, size_t width, size_t height, const char* matrix = nullptr, double clean_w = 0,
        double clean_h = 0) {
    const size_t bpp = (type == 0x20 || type == 0x42475241) ? 4 : 2;
    bytes.resize(width * height * bpp);
    // The pattern wraps at 256: byte 36 is 255 and byte 37 is 262 - 256 = 6.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    // Alpha is byte 0 of a pixel for type 0x20 and byte 3 for the other 4-byte type. At full
    // alpha, multiplying colour by alpha changes nothing, so the bytes can be compared directly.
    if (bpp == 4)
      for (size_t i = 0; i < bytes.size(); i += 4) bytes[i + (type == 0x20 ? 0 : 3)] = 0xFF;  // opaque
    ZVPixelBufferCreateWithBytes(nullptr, width, height, type, bytes.data(), width * bpp, nullptr, nullptr, nullptr,
                                 &buffer);
    Ref<MRMutableDictionary> attachments = MRMutableDictionary::dictionary();
    if (matrix) attachments->setObject(S(matrix).get(), S(kZZAreraBufferYCbCrMatrixKey).get());
    if (clean_w > 0) {
      Ref<MRDictionary> aperture = MRDictionary::dictionaryWithPairs(
          {{S(kZVImageBufferCleanApertureWidthKey).get(), MRNumber::numberWithDouble(clean_w).get()},
           {S(kZVImageBufferCleanApertureHeightKey).get(), MRNumber::numberWithDouble(clean_h).get()},
           {S(kZVImageBufferCleanApertureHorizontalOffsetKey).get(), MRNumber::numberWithDouble(0).get()},
           {S(kZVImageBufferCleanApertureVerticalOffsetKey).get(), MRNumber::numberWithDouble(0).get()}});
      attachments->setObject(aperture.get(), S(kZVImageBufferCleanApertureKey).get());
    }
    ZVBufferSetAttachments(buffer, attachments.get(), kZVAttachmentModeShouldPropagate);
  }
  // The destructor body runs before bytes is destroyed, so the buffer is released while its memory
  // still exists.
  ~Frame() { ZVPixelBufferRelease(buffer); }
};

// Reads the image last handed to the shared filter of this matrix. The matrix must be one that has
// a filter, as the result is used without a null check.
MRObject* fixup_input(const char* matrix) {
  return JXVideoFixupFilter(matrix)->valueForKey(S("inputImage").get()).get();
}

}  // namespace

// The pixels of a 32-bit ARGB buffer drawn through a bitmap context are the
// buffer's bytes.
TEST(JXVideoImage, PixelsAreTheBuffers) {
  MRAutoreleasePool pool;
  constexpr size_t W = 7, H = 5;
  Frame frame(0x20, W, H);
  Ref<JXImage> image = JXImageWithZZAreraBuffer(frame.buffer, nullptr);
  ASSERT_TRUE(image);
  EXPECT_TRUE(DXRectEqualToRect(image->extent(), DXRectMake(0, 0, W, H)));
  std::vector<uint8_t> out(W * H * 4);
  // The comparison below is exact, so both colour spaces are the null object, and the output has
  // the buffer's own channel order and row length.
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(out.data(), W * 4, DXRectMake(0, 0, W, H), kJXFormatARGB8, plain.get());
  context->render(image.get());
  EXPECT_EQ(out, frame.bytes);
}

// Which buffers are fixed up: the shared filter is handed the provider
// image only for 4:2:2 buffers of the 709 or 240M matrix with options, or
// RGB ones when asked to ignore the format.
TEST(JXVideoImage, MatrixFixup) {
  MRAutoreleasePool pool;
  Ref<MRDictionary> empty = MRDictionary::dictionary();
  Ref<MRDictionary> ignore =
      MRDictionary::dictionaryWithPairs({{S("ignorePixelFormatFor601Fixup").get(), MRNumber::numberWithBool(true).get()}});
  struct Case {
    uint32_t type;
    const char* matrix;
    // Null and empty options are different cases: the first and third rows differ only in this,
    // and only the empty dictionary leads to a fix-up.
    const MRDictionary* options;
    bool fixed;
  } cases[] = {
      {0x32767579, kZZAreraBufferYCbCrMatrix_ITU_R_709_2, empty.get(), true},
      {0x79757673, kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995, empty.get(), true},
      {0x32767579, kZZAreraBufferYCbCrMatrix_ITU_R_709_2, nullptr, false},
      {0x32767579, kZZAreraBufferYCbCrMatrix_ITU_R_601_4, empty.get(), false},
      {0x42475241, kZZAreraBufferYCbCrMatrix_ITU_R_709_2, empty.get(), false},
      {0x42475241, kZZAreraBufferYCbCrMatrix_ITU_R_709_2, ignore.get(), true},
  };
  for (const Case& c : cases) {
    Frame frame(c.type, 8, 4, c.matrix);
    // The 601 matrix has no filter of its own, so its row watches the 709 filter and expects it to
    // be left alone.
    const char* filter = std::strcmp(c.matrix, kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995) == 0
                             ? kZZAreraBufferYCbCrMatrix_SMPTE_240M_1995
                             : kZZAreraBufferYCbCrMatrix_ITU_R_709_2;
    // Holding a reference keeps the old input alive, so a new image cannot land at the same
    // address and look unchanged.
    Ref<MRObject> before = fixup_input(filter);
    Ref<JXImage> image = JXImageWithZZAreraBuffer(frame.buffer, c.options);
    ASSERT_TRUE(image) << c.type << " " << c.matrix;
    EXPECT_EQ(fixup_input(filter) != before.get(), c.fixed) << c.type << " " << c.matrix;
    // Correction changes colours only; the extent stays 8 by 4.
    EXPECT_TRUE(DXRectEqualToRect(image->extent(), DXRectMake(0, 0, 8, 4)));
  }
  Ref<MRObject> r = JXVideoFixupFilter(kZZAreraBufferYCbCrMatrix_ITU_R_709_2)->valueForKey(S("inputRVector").get());
  auto* v = dynamic_cast<JXVector*>(r.get());
  ASSERT_NE(v, nullptr);
  // The three colour weights add up to 1: 1.0864 - 0.0723492 - 0.0140508.
  const double want[4] = {1.0864, -0.0723492, -0.0140508, 0};
  for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(v->valueAtIndex(i), want[i]);
  EXPECT_EQ(JXVideoFixupFilter(kZZAreraBufferYCbCrMatrix_ITU_R_601_4), nullptr);
}

// The clean rectangle crops unless the switches say no, and sits at the
// origin; formats outside the table give nil.
TEST(JXVideoImage, CleanRectangleAndFormats) {
  MRAutoreleasePool pool;
  // A centred 10 by 6 area in a 16 by 8 buffer begins at (3, 1), so an extent starting at (0, 0)
  // shows that the crop was also moved.
  Frame frame(0x42475241, 16, 8, nullptr, 10, 6);
  // The value under this key may be a number that switches everything or a dictionary that
  // switches single corrections.
  auto switches = [](MRObject* value) {
    return MRDictionary::dictionaryWithPairs({{S("autoApplyVideoFilter").get(), value}});
  };
  auto one = [](const char* key) {
    return MRDictionary::dictionaryWithPairs({{S(key).get(), MRNumber::numberWithBool(false).get()}});
  };
  // Only a false number, or a dictionary with geometry turned off, keeps the full 16 by 8. Turning
  // gamma off does not affect the crop, and the string "no" is not taken as a switch.
  struct Case {
    const char* name;
    Ref<MRDictionary> options;
    DXRect extent;
  } cases[] = {
      {"nil", nullptr, DXRectMake(0, 0, 10, 6)},
      {"empty", MRDictionary::dictionary(), DXRectMake(0, 0, 10, 6)},
      {"off", switches(MRNumber::numberWithBool(false).get()), DXRectMake(0, 0, 16, 8)},
      {"geometry off", switches(one("applyGeometryCorrectionVideoFilter").get()), DXRectMake(0, 0, 16, 8)},
      {"gamma off", switches(one("applyGammaCorrectionVideoFilter").get()), DXRectMake(0, 0, 10, 6)},
      {"string", switches(S("no").get()), DXRectMake(0, 0, 10, 6)},
  };
  for (const Case& c : cases) {
    Ref<JXImage> image = JXImageWithZZAreraBuffer(frame.buffer, c.options.get());
    ASSERT_TRUE(image) << c.name;
    EXPECT_TRUE(DXRectEqualToRect(image->extent(), c.extent)) << c.name;
    // A colour space is expected in every row, even with the corrections switched off.
    EXPECT_NE(image->colorSpace(), nullptr) << c.name;
  }
  Frame v210(0x76323130, 8, 4);
  // An unsupported format gives a null image, the same answer as a null buffer.
  EXPECT_FALSE(JXImageWithZZAreraBuffer(v210.buffer, nullptr));
  EXPECT_FALSE(JXImageWithZZAreraBuffer(nullptr, nullptr));
}
