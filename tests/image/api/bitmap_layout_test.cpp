// Caller memory described by pointer and row bytes: every entry point of the
// image API that takes a caller's stride refuses rows shorter than a row of
// the width, negative row bytes and rows whose byte count overflows, and
// writes nothing outside the memory it is given.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kSide = 16;              // 16 x 16 RGBA_8 pixels
constexpr int64_t kRow = kSide * 4;    // the bytes of one row
constexpr size_t kGuard = 4096;        // untouched bytes around the rows

// Memory with kGuard bytes before and after room for kSide rows of
// 2 * kRow bytes, every byte 0x5A; the pointer handed out is at the start of
// the room (or, for negative row bytes, at its last row).
struct GuardedMemory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * kGuard + kSide * 2 * kRow, 0x5A);
  uint8_t* rows() { return bytes.data() + kGuard; }
  void* pointer_for(int64_t row_bytes) {
    return row_bytes < 0 ? rows() + (kSide - 1) * kRow : static_cast<void*>(rows());
  }
  // Bytes that changed, anywhere.
  size_t changed() const {
    size_t n = 0;
    for (uint8_t b : bytes) n += b != 0x5A;
    return n;
  }
};

Ref<JXImage> red() { return JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get()); }

struct RefusedLayout {
  const char* name;
  int64_t row_bytes;
  const char* reason;
};

const RefusedLayout kRefused[] = {
    {"a row of two pixels", 8, "row bytes are fewer than a row of the width holds"},
    {"one byte short", kRow - 1, "row bytes are fewer than a row of the width holds"},
    {"no rows at all", 0, "row bytes are fewer than a row of the width holds"},
    {"rows running backwards", -kRow, "row bytes are negative"},
    {"the most negative", INT64_MIN, "row bytes are negative"},
    {"rows overflowing", INT64_MAX / 8, "the rows overflow a byte count"},
};

const DXRect kBounds = DXRectMake(0, 0, kSide, kSide);

}  // namespace

TEST(CallerBitmapLayout, BitmapContextsRefuseRowsThatDoNotHoldTheWidth) {
  MRAutoreleasePool pool;
  for (const RefusedLayout& c : kRefused) {
    GuardedMemory memory;
    testing::internal::CaptureStderr();
    Ref<JXBitmapContext> made =
        JXBitmapContext::contextWithBitmap(memory.pointer_for(c.row_bytes), c.row_bytes, kBounds, kJXFormatRGBA8);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(made) << c.name;
    EXPECT_NE(log.find("JXBitmapContext refuses row bytes " + std::to_string(c.row_bytes) +
                       " for 16 x 16 pixels of RGBA_8: " + c.reason),
              std::string::npos)
        << c.name << ": " << log;
    if (made) made->render(red().get());
    EXPECT_EQ(memory.changed(), 0u) << c.name;

    // setBitmap refuses the same and keeps the binding it had.
    std::vector<uint8_t> bound(kSide * kRow, 0);
    Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(bound.data(), kRow, kBounds, kJXFormatRGBA8);
    ASSERT_TRUE(context);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(context->setBitmap(memory.pointer_for(c.row_bytes), c.row_bytes, kBounds, kJXFormatRGBA8))
        << c.name;
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << ": " << log;
    context->render(red().get());
    EXPECT_EQ(memory.changed(), 0u) << c.name;
    EXPECT_EQ(bound[0], 0xFF) << c.name;
    EXPECT_EQ(bound[bound.size() - 4], 0xFF) << c.name;
  }
}

TEST(CallerBitmapLayout, RenderToBitmapRefusesRowsThatDoNotHoldTheWidth) {
  MRAutoreleasePool pool;
  Ref<JXBitmapContext> context = JXBitmapContext::context();
  ASSERT_TRUE(context);
  for (const RefusedLayout& c : kRefused) {
    GuardedMemory memory;
    testing::internal::CaptureStderr();
    context->render_toBitmap(red().get(), memory.pointer_for(c.row_bytes), c.row_bytes, kBounds, kJXFormatRGBA8,
                             nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memory.changed(), 0u) << c.name;
    EXPECT_NE(log.find("JXContext render:toBitmap: refuses row bytes " + std::to_string(c.row_bytes)),
              std::string::npos)
        << c.name << ": " << log;
  }
}

// Row bytes that hold the width, exactly or with room to spare, are drawn
// row by row and nothing past the last row's pixels is written.
TEST(CallerBitmapLayout, RowsThatHoldTheWidthAreDrawnWithinTheMemory) {
  MRAutoreleasePool pool;
  for (int64_t row_bytes : {kRow, kRow + 4, 2 * kRow}) {
    GuardedMemory memory;
    Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(memory.rows(), row_bytes, kBounds, kJXFormatRGBA8);
    ASSERT_TRUE(context) << row_bytes;
    context->render(red().get());
    // Every byte of every pixel changes; the bytes past each row's pixels stay.
    EXPECT_EQ(memory.changed(), static_cast<size_t>(kSide * kSide * 4)) << row_bytes;
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        const uint8_t* p = memory.rows() + y * row_bytes + x * 4;
        ASSERT_EQ(p[0], 0xFF) << row_bytes << " " << x << "," << y;
        ASSERT_EQ(p[3], 0xFF) << row_bytes << " " << x << "," << y;
      }
  }
}

TEST(CallerBitmapLayout, PixelDataImagesRefuseRowsThatDoNotHoldTheWidth) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> pixels(kSide * 2 * kRow, 0xFF);
  Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size());
  const DXSize size = DXSizeMake(kSide, kSide);
  for (size_t row_bytes : {size_t{8}, size_t(kRow - 1), size_t{0}, size_t(-kRow), SIZE_MAX, size_t(INT64_MAX / 8)})
    EXPECT_FALSE(JXImage::imageWithBitmapData(data.get(), row_bytes, size, kJXFormatRGBA8, nullptr)) << row_bytes;
  EXPECT_TRUE(JXImage::imageWithBitmapData(data.get(), kRow, size, kJXFormatRGBA8, nullptr));
  EXPECT_TRUE(JXImage::imageWithBitmapData(data.get(), 2 * kRow, size, kJXFormatRGBA8, nullptr));
}

// A 2D-graphics image of one row may have any row bytes, even beyond a signed
// count; its pixels are read from its one row all the same.
TEST(CallerBitmapLayout, ImagesOfOneRowWithHugeRowBytesReadTheirRow) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> row(kRow);
  for (int x = 0; x < kSide; x++) {
    row[x * 4] = static_cast<uint8_t>(x * 16);
    row[x * 4 + 3] = 255;
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(row.data(), row.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  for (size_t row_bytes : {size_t(kRow), size_t(0) - 64, size_t{1} << 63}) {
    Ref<DXImage> pixels = DXImageCreate(kSide, 1, 8, 32, row_bytes, rgb.get(), kDXImageAlphaPremultipliedLast,
                                        provider.get(), nullptr, false, kDXRenderingIntentDefault);
    ASSERT_TRUE(pixels) << row_bytes;
    Ref<JXImage> image = JXImage::imageWithDXImage(pixels.get());
    std::vector<uint8_t> out(kRow, 0x5A);
    Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(out.data(), kRow, DXRectMake(0, 0, kSide, 1),
                                                                      kJXFormatRGBA8, nullptr);
    ASSERT_TRUE(context);
    context->render(image.get());
    for (int x = 0; x < kSide; x++) EXPECT_NEAR(out[x * 4], x * 16, 1) << row_bytes << " " << x;
  }
}
