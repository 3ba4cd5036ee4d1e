#include "image/api/jx_bitmap_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

// A width x height RGBA_8 pattern, premultiplied, opaque, rows top first.
std::vector<uint8_t> pattern(int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 16 + 3);
      p[1] = static_cast<uint8_t>(y * 20 + 5);
      p[2] = static_cast<uint8_t>((x * y * 7) & 0xFF);
      p[3] = 255;
    }
  return bytes;
}

// The pattern as a 2D-graphics image (device RGB, premultiplied, alpha last).
Ref<DXImage> pattern_image(int width, int height) {
  std::vector<uint8_t> bytes = pattern(width, height);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes.data(), bytes.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(width, height, 8, 32, size_t(width) * 4, rgb.get(), kDXImageAlphaPremultipliedLast,
                       provider.get(), nullptr, false, kDXRenderingIntentDefault);
}

// Options that keep the pixels as they are: no colour matching.
Ref<MRDictionary> unmatched() {
  return MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
}

Ref<MRDictionary> plain_output() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()}});
}

}  // namespace

// A kernel of the kernel language applied through a sampler to an image of
// pixel data, drawn into caller memory, against the same arithmetic in C++
// over every pixel.
TEST(JXBitmapContextRender, KernelOverPixelDataMatchesReference) {
  MRAutoreleasePool pool;
  constexpr int W = 13, H = 9;
  std::vector<uint8_t> source = pattern(W, H);
  Ref<MRData> data = MRData::dataWithBytes(source.data(), source.size());
  Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), W * 4, DXSizeMake(W, H), kJXFormatRGBA8, unmatched().get());
  ASSERT_TRUE(image);
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(
      S("kernel vec4 mix(sampler src, vec4 scale, vec4 bias) {\n"
        "  vec4 p = sample(src, samplerCoord(src));\n"
        "  return vec4(p.g * scale.r + bias.r, p.r * scale.g + bias.g, p.b * scale.b + bias.b, p.a);\n"
        "}\n")
          .get());
  ASSERT_TRUE(kernels);
  auto* kernel = dynamic_cast<JXKernel*>(kernels->objectAtIndex(0));
  ASSERT_NE(kernel, nullptr);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(image.get());
  Ref<JXVector> scale = JXVector::vectorWithX(0.5, 0.75, 1.0, 1.0);
  Ref<JXVector> bias = JXVector::vectorWithX(0.25, 0.125, 0.0, 0.0);
  Ref<JXImage> out = kernel->apply_to(nullptr, {sampler.get(), scale.get(), bias.get()});
  ASSERT_TRUE(out);

  std::vector<uint8_t> dest(W * H * 4, 0xEE);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), W * 4, DXRectMake(0, 0, W, H), kJXFormatRGBA8, plain_output().get());
  ASSERT_TRUE(context);
  context->render(out.get());
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Both the memory and the data hold the top row first.
      const uint8_t* s = &source[(y * W + x) * 4];
      const uint8_t* d = &dest[(y * W + x) * 4];
      const double r = s[0] / 255.0, g = s[1] / 255.0, b = s[2] / 255.0;
      const double expected[4] = {g * 0.5 + 0.25, r * 0.75 + 0.125, b, 1.0};
      for (int c = 0; c < 4; c++)
        ASSERT_NEAR(d[c], std::min(1.0, expected[c]) * 255.0, 1.01) << x << "," << y << " channel " << c;
    }
}

namespace {

// An opaque image of infinite extent in one colour.
Ref<JXImage> solid(double r, double g, double b) {
  return JXImage::imageWithColor(JXColor::colorWithRed(r, g, b, 1.0).get());
}

uint32_t word(const std::vector<uint8_t>& bytes, size_t pixel) {
  uint32_t w;
  std::memcpy(&w, &bytes[pixel * 4], 4);
  return w;
}

}  // namespace

// Without a bitmap nothing is drawn; memory bound later is drawn into.
TEST(JXBitmapContext, WithoutBitmapRendersNothingUntilBound) {
  MRAutoreleasePool pool;
  // OpenCL asked for: the OpenCL CPU device draws where there is one, else
  // the CPU back end.
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithOptions(
      MRDictionary::dictionaryWithPairs({{S("use_cl_context").get(), MRNumber::numberWithBool(true).get()}}).get());
  ASSERT_TRUE(context);
  Ref<JXImage> white = solid(1, 1, 1);
  context->render(white.get());  // nowhere to draw
  std::vector<uint8_t> dest(4 * 4 * 4, 0);
  ASSERT_TRUE(context->setBitmap(dest.data(), 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8));
  EXPECT_TRUE(DXRectEqualToRect(context->bounds(), DXRectMake(0, 0, 4, 4)));
  context->render(white.get());
  for (size_t i = 0; i < 16; i++) EXPECT_EQ(word(dest, i), 0xFFFFFFFFu) << i;
}

// Bounds 5.7 wide make a bitmap of 5 pixels; the bounds kept for drawing
// stay 5.7 wide. The pixel after the row stays untouched.
TEST(JXBitmapContext, FractionalBoundsGiveWholePixels) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> dest(6 * 2 * 4, 0);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), 24, DXRectMake(0, 0, 5.7, 2), kJXFormatRGBA8);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->bounds().size.width, 5.7);
  context->render(solid(1, 1, 1).get());
  for (size_t row = 0; row < 2; row++) {
    for (size_t x = 0; x < 5; x++) EXPECT_EQ(word(dest, row * 6 + x), 0xFFFFFFFFu) << x << "," << row;
    EXPECT_EQ(word(dest, row * 6 + 5), 0u) << row;
  }
}

// Memory not aligned to the pixel size is refused, with one message for the
// whole process; a format the CPU back end cannot write is refused with its
// name.
TEST(JXBitmapContext, RefusedBitmapsAndTheirMessages) {
  MRAutoreleasePool pool;
  alignas(16) uint8_t memory[4 * 4 * 4 + 1] = {};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(JXBitmapContext::contextWithBitmap(memory + 1, 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8));
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(memory, 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8);
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->setBitmap(memory + 1, 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8));
  std::string log = testing::internal::GetCapturedStderr();
  const std::string message = "JXBitmapContext requires data aligned to output bits per pixel.";
  ASSERT_NE(log.find(message), std::string::npos) << log;
  EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << log;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(context->setBitmap(memory, 8, DXRectMake(0, 0, 4, 4), kJXFormatYCbYCr8));
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("JXBitmapContext doesn't support YCbYCr_8 data"), std::string::npos) << log;

  // The old binding stays.
  context->render(solid(1, 1, 1).get());
  EXPECT_EQ(memory[0], 0xFF);
  EXPECT_EQ(memory[63], 0xFF);
}

// Once the facade lets go, the implementation no longer draws into the
// caller's memory, even while it lives on.
TEST(JXBitmapContext, InvalidateUnbindsTheMemory) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> dest(16, 0);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(dest.data(), 8, DXRectMake(0, 0, 2, 2), kJXFormatRGBA8);
  ASSERT_TRUE(context);
  Ref<JXContextImpl> impl(context->_impl());
  context->invalidate();
  EXPECT_EQ(context->_impl(), nullptr);
  EXPECT_EQ(impl->owner(), nullptr);
  impl->render(solid(1, 1, 1).get());
  context->render(solid(1, 1, 1).get());
  for (uint8_t b : dest) EXPECT_EQ(b, 0);
  EXPECT_FALSE(context->setBitmap(dest.data(), 8, DXRectMake(0, 0, 2, 2), kJXFormatRGBA8));
}

// drawImage: a rectangle of the image into a rectangle of the memory.
TEST(JXBitmapContext, DrawImageCopiesTheSourceRectangle) {
  MRAutoreleasePool pool;
  constexpr int W = 8, H = 6;
  std::vector<uint8_t> source = pattern(W, H);
  Ref<MRData> data = MRData::dataWithBytes(source.data(), source.size());
  Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), W * 4, DXSizeMake(W, H), kJXFormatRGBA8, unmatched().get());
  ASSERT_TRUE(image);
  std::vector<uint8_t> dest(4 * 3 * 4, 0);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), 16, DXRectMake(0, 0, 4, 3), kJXFormatRGBA8, plain_output().get());
  ASSERT_TRUE(context);
  context->drawImage(image.get(), DXRectMake(0, 0, 4, 3), DXRectMake(3, 2, 4, 3));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      // Memory row y is row 2 - y of the destination (from the bottom), row
      // 4 - y of the image, which the data holds top row first.
      const uint8_t* s = &source[((H - 1 - (4 - y)) * W + x + 3) * 4];
      const uint8_t* d = &dest[(y * 4 + x) * 4];
      for (int c = 0; c < 4; c++) ASSERT_EQ(d[c], s[c]) << x << "," << y << " channel " << c;
    }
  EXPECT_TRUE(DXRectEqualToRect(context->bounds(), DXRectMake(0, 0, 4, 3)));
}

// A 2D-graphics image comes back from createDXImage with its pixels: as it
// is (the engine hands the source back), and rendered into another format.
TEST(JXBitmapContext, DXImageRoundTrip) {
  MRAutoreleasePool pool;
  constexpr int W = 7, H = 5;
  Ref<DXImage> source = pattern_image(W, H);
  ASSERT_TRUE(source);
  Ref<JXImage> image = JXImage::imageWithDXImage(source.get());
  ASSERT_TRUE(image);
  Ref<JXBitmapContext> context = JXBitmapContext::context();
  ASSERT_TRUE(context);
  std::vector<uint8_t> expected(W * H * 4), got(W * H * 4);
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(source.get(), nullptr, expected.data(), W * 4));

  Ref<DXImage> same = context->createDXImage(image.get(), DXRectMake(0, 0, W, H));
  ASSERT_TRUE(same);
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(same.get(), nullptr, got.data(), W * 4));
  EXPECT_EQ(got, expected);

  Ref<DXImage> rendered = context->createDXImage(image.get(), DXRectMake(0, 0, W, H), kJXFormatBGRA8);
  ASSERT_TRUE(rendered);
  EXPECT_NE(rendered.get(), source.get());
  EXPECT_EQ(rendered->width(), size_t{W});
  EXPECT_EQ(rendered->height(), size_t{H});
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(rendered.get(), nullptr, got.data(), W * 4));
  for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], expected[i], 1) << i;
}

// Format 0 takes the option "default_DXImage_format".
TEST(JXBitmapContext, CreateDXImageTakesTheDefaultFormatOption) {
  MRAutoreleasePool pool;
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("default_DXImage_format").get(), MRNumber::numberWithInt(kJXFormatRGBA16).get()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithOptions(options.get());
  ASSERT_TRUE(context);
  Ref<DXImage> made = context->createDXImage(api_test::image(3, 2).get(), DXRectMake(0, 0, 3, 2));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->bitsPerComponent(), size_t{16});
}

// A 2D-graphics image holds at most 4 GiB of pixels: larger rectangles are
// refused before anything is allocated, wide but small ones are made.
TEST(JXBitmapContext, CreateDXImageRefusesMoreThanItsCap) {
  MRAutoreleasePool pool;
  Ref<JXBitmapContext> context = JXBitmapContext::context();
  ASSERT_TRUE(context);
  Ref<JXImage> image = api_test::image(3, 2);
  const struct {
    double width, height;
    bool made;
  } cases[] = {
      {70000, 70000, false},   // 19.6 GB
      {1e6, 1e6, false},
      {32769, 32768, false},   // four bytes a pixel: just over 4 GiB
      {1u << 30, 5, false},
      {65536, 1, true},
      {3, 2, true},
  };
  for (const auto& c : cases) {
    Ref<DXImage> made = context->createDXImage(image.get(), DXRectMake(0, 0, c.width, c.height), kJXFormatBGRA8);
    EXPECT_EQ(bool(made), c.made) << c.width << " x " << c.height;
  }
}

// A 2D-graphics image comes back from createDXImage the right way up through
// either kind of kernel: one reading its sampler directly and one mapping the
// destination coordinate through the sampler's transform.
TEST(JXBitmapContext, DXImagesKeepTheirRowsThroughKernels) {
  MRAutoreleasePool pool;
  constexpr int W = 6, H = 4;
  Ref<DXImage> source = pattern_image(W, H);
  ASSERT_TRUE(source);
  Ref<JXImage> image = JXImage::imageWithDXImage(source.get());
  std::vector<uint8_t> expected(W * H * 4), got(W * H * 4);
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(source.get(), nullptr, expected.data(), W * 4));
  for (const char *text : {"kernel vec4 same(sampler src) { return sample(src, samplerCoord(src)); }\n",
                           "kernel vec4 same(sampler src) { return sample(src, samplerTransform(src, destCoord())); }\n"}) {
    Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(text).get());
    ASSERT_TRUE(kernels);
    auto *kernel = dynamic_cast<JXKernel *>(kernels->objectAtIndex(0));
    ASSERT_NE(kernel, nullptr) << text;
    Ref<JXSampler> sampler = JXSampler::samplerWithImage(image.get());
    Ref<JXImage> out = kernel->apply_to(nullptr, {sampler.get()});
    ASSERT_TRUE(out);
    Ref<JXBitmapContext> context = JXBitmapContext::context();
    Ref<DXImage> rendered = context->createDXImage(out.get(), DXRectMake(0, 0, W, H), kJXFormatBGRA8);
    ASSERT_TRUE(rendered) << text;
    ASSERT_TRUE(DXImageCopyPremultipliedBGRA(rendered.get(), nullptr, got.data(), W * 4));
    for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], expected[i], 1) << text << i;
  }
}

// Bounds far larger than the bitmap draw what falls on the bitmap, as the
// bitmap's own bounds do, and say at most a line about the rest. The bitmap
// stands at (4, 2) of the bounds' space; the images are a colour over the
// whole plane and a square of 8 at (8, 6) that covers part of the bitmap.
TEST(JXBitmapContext, BoundsBeyondTheBitmapDrawWhatFallsOnIt) {
  MRAutoreleasePool pool;
  constexpr int kSide = 16;
  const DXRect viewport = DXRectMake(4, 2, kSide, kSide);
  const DXRect square = DXRectMake(8, 6, 8, 8);
  Ref<JXImage> everywhere = solid(1, 0, 0);
  Ref<JXImage> cropped = everywhere->imageByCroppingToRect(square);
  ASSERT_TRUE(cropped);
  for (JXImage* image : {everywhere.get(), cropped.get()})
    for (DXRect bounds : {DXRectMake(-1e9, -1e9, 2e9, 2e9), DXRectMake(-3e5, 0, 1e6, 18), DXRectMake(0, 0, 10, 9),
                          DXRectMake(-1e9, 100, 2e9, 10)}) {
      std::vector<uint8_t> dest(kSide * kSide * 4, 0);
      Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(dest.data(), kSide * 4, viewport,
                                                                        kJXFormatRGBA8, plain_output().get());
      ASSERT_TRUE(context);
      context->setBounds(bounds);
      testing::internal::CaptureStderr();
      context->render(image);
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log.substr(0, 400);
      const DXRect drawn = DXRectIntersection(bounds, image == cropped.get() ? square : viewport);
      for (int row = 0; row < kSide; row++)
        for (int x = 0; x < kSide; x++) {
          // Rows of the memory run from the top of the viewport down.
          const DXPoint centre = DXPointMake(viewport.origin.x + x + 0.5, viewport.origin.y + kSide - row - 0.5);
          ASSERT_EQ(word(dest, row * kSide + x), DXRectContainsPoint(drawn, centre) ? 0xFF0000FFu : 0u)
              << bounds.origin.x << " " << bounds.size.width << ": " << x << "," << row;
        }
    }
}

// A bitmap reaching more than 2^24 pixels from the origin is refused when
// the context is made or the bitmap bound, with its size in the message; one
// that reaches exactly that far is drawn to its last pixel. The memory is
// reserved, not committed: only the pixels drawn take pages.
TEST(JXBitmapContext, BitmapsBeyondTheLargestCoordinateAreRefused) {
  MRAutoreleasePool pool;
  constexpr uint64_t kLimit = uint64_t(1) << 24;
  const size_t bytes = kLimit * 4 * 2;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const struct {
    DXRect bounds;
    const char* size;  // in the message
  } refused[] = {
      {DXRectMake(0, 0, 600000000, 2), "600000000 x 2"},
      {DXRectMake(0, 0, kLimit + 1, 1), "16777217 x 1"},
      {DXRectMake(0, 0, 1, kLimit + 1), "1 x 16777217"},
      {DXRectMake(kLimit - 16, 0, 32, 2), "32 x 2"},
      {DXRectMake(0, -double(kLimit) - 1, 4, 2), "4 x 2"},
      {DXRectMake(5e8, 0, 16, 16), "16 x 16"},
  };
  for (const auto& c : refused) {
    const auto row_bytes = static_cast<int64_t>(c.bounds.size.width) * 4;  // rows that hold the width
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JXBitmapContext::contextWithBitmap(memory, row_bytes, c.bounds, kJXFormatRGBA8)) << c.size;
    Ref<JXBitmapContext> small = JXBitmapContext::contextWithBitmap(memory, 64, DXRectMake(0, 0, 4, 2), kJXFormatRGBA8);
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->setBitmap(memory, row_bytes, c.bounds, kJXFormatRGBA8)) << c.size;
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string message = std::string("JXBitmapContext refuses a bitmap of ") + c.size;
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_NE(log.find(message, log.find(message) + 1), std::string::npos) << log;
  }

  Ref<JXBitmapContext> widest = JXBitmapContext::contextWithBitmap(memory, kLimit * 4, DXRectMake(0, 0, kLimit, 2),
                                                                   kJXFormatRGBA8, plain_output().get());
  ASSERT_TRUE(widest);
  const double x0 = double(kLimit) - 13;
  widest->setBounds(DXRectMake(double(kLimit) - 32, 0, 32, 2));
  widest->render(solid(1, 1, 1)->imageByCroppingToRect(DXRectMake(x0, 0, 5, 2)).get());
  const auto* pixels = static_cast<const uint8_t*>(memory);
  for (uint64_t row = 0; row < 2; row++)
    for (uint64_t x = kLimit - 32; x < kLimit; x++)
      ASSERT_EQ(pixels[(row * kLimit + x) * 4 + 3], x >= kLimit - 13 && x < kLimit - 8 ? 0xFF : 0) << x << "," << row;
  munmap(memory, bytes);
}
