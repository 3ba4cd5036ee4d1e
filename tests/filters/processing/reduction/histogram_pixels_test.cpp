// The CPU histograms: known bins on small fixtures, drawn through a bitmap
// context (the promise renders its area through the same context, a nested
// render; ctest runs these again with JX_CPU_COUNT 1 and 8 and under
// JX_NO_JITC=1), the scales and their clamps, and the tiled counting of
// large areas against a count of our own, and 8-bit images, counted from
// their bytes, against the count of their float render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/processing/reduction/jx_area_histogram.h"
#include "filters/processing/reduction/jx_histogram.h"
#include "image/api/filters/jx_promise.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

Ref<JXFilter> areaHistogram(JXImage* image, Ref<JXVector> extent, double count, double scale) {
  return filter_test::make("JXAreaHistogram", {{"inputImage", image},
                                               {"inputExtent", extent.get()},
                                               {"inputCount", n(count).get()},
                                               {"inputScale", n(scale).get()}});
}

Ref<JXFilter> histogram(JXImage* image, double buckets, double scale, double quality = 1) {
  return filter_test::make("JXHistogram", {{"inputImage", image},
                                           {"inputBuckets", n(buckets).get()},
                                           {"inputScale", n(scale).get()},
                                           {"inputQuality", n(quality).get()}});
}

// Component c of pixel i of a drawn histogram.
uint16_t bin(const std::vector<uint16_t>& h, int i, int c) { return h[static_cast<size_t>(i) * 4 + c]; }

// Pixels with red r[k] on rows k of a width-wide image (alpha 1, no green or
// blue), bottom row first.
FloatImage rowsOfRed(int width, const std::vector<float>& reds) {
  std::vector<float> p;
  for (float r : reds)
    for (int x = 0; x < width; x++) p.insert(p.end(), {r, 0, 0, 1});
  return floatImage(width, static_cast<int>(reds.size()), std::move(p));
}

// The image forcePromise: answers for the filter, with a bitmap context of
// its own as the rendering context.
Ref<JXImage> forced(JXFilter* f) {
  std::vector<float> memory(4, 0.0f);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(memory.data(), 16, DXRectMake(0, 0, 1, 1), kJXFormatRGBAf, plain.get());
  JXPromisePrivate record;
  Ref<JXPromiseInvocation> invocation = MRMake<JXPromiseInvocation>();
  if (!context || !invocation->initWith(&record, context->_impl(), DXAffineTransformIdentity)) return nullptr;
  MRObject* out = MRSend<MRObject*>(f, MR_SELECTOR("forcePromise:"), static_cast<MRObject*>(invocation.get()));
  return Ref<JXImage>(dynamic_cast<JXImage*>(out));
}

TEST(JXHistogramPixels, AreaOfOneRed) {
  MRAutoreleasePool pool;
  const FloatImage im = flatImage(40, 30, 0.4f, 0, 0, 1);
  const struct {
    double scale;
    uint16_t red;
  } cases[] = {{1, 65535}, {0.5, 32767}, {2, 65535}, {-1, 0}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = areaHistogram(im.image.get(), rect(3, 5, 21, 13), 64, c.scale);
    Ref<JXImage> out = outputImage(f.get());
    ASSERT_TRUE(out);
    const std::vector<uint16_t> h = renderHistogram(out.get(), 64);
    for (int i = 0; i < 64; i++) EXPECT_EQ(bin(h, i, 0), i == 25 ? c.red : 0) << "bin " << i << " scale " << c.scale;
    // Green and blue are 0 (bin 0), alpha 1 (at the upper bound: the last
    // bin), each all of the area as the red bin.
    EXPECT_EQ(bin(h, 0, 1), c.red);
    EXPECT_EQ(bin(h, 63, 3), c.red);
  }
}

// An extent at (10.5, 20, 100, 50) counts the pixels of (10, 20, 101, 50):
// columns 10 and 110 are the only red ones.
TEST(JXHistogramPixels, AreaEnclosesTheExtent) {
  MRAutoreleasePool pool;
  std::vector<float> p;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) p.insert(p.end(), {x == 10 || x == 110 ? 0.4f : 0.0f, 0, 0, 1});
  const FloatImage im = floatImage(200, 100, std::move(p));
  Ref<JXImage> out = outputImage(areaHistogram(im.image.get(), rect(10.5, 20, 100, 50), 64, 1).get());
  ASSERT_TRUE(out);
  const std::vector<uint16_t> h = renderHistogram(out.get(), 64);
  EXPECT_EQ(bin(h, 25, 0), static_cast<uint16_t>(100.0 / 5050.0 * 65535.999));
}

// 0.5 bins: the promise's domain is (0, 0, 0.5, 1), which the engine's
// whole-pixel regions hold as (0, 0, 1, 1), and it gives no pixels;
// more than 65,536 bins give none either (the counters would not fit).
TEST(JXHistogramPixels, BinCountsWithoutAHistogram) {
  MRAutoreleasePool pool;
  const FloatImage im = flatImage(8, 8, 0.4f, 0, 0, 1);
  Ref<JXFilter> half = areaHistogram(im.image.get(), rect(0, 0, 8, 8), 0.5, 1);
  Ref<JXImage> out = outputImage(half.get());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->extent().size.width, 1);
  EXPECT_EQ(out->extent().size.height, 1);
  const std::vector<uint16_t> h = renderHistogram(out.get(), 1);
  EXPECT_EQ(bin(h, 0, 0) + bin(h, 0, 3), 0);
  for (double count : {0.5, 1e8, 1e9}) {
    Ref<JXFilter> f = areaHistogram(im.image.get(), rect(0, 0, 8, 8), count, 1);
    Ref<JXFilter> partial = filter_test::make("JXPartialAreaHistogram", {{"inputImage", im.image.get()},
                                                                         {"inputExtent", rect(0, 0, 8, 8).get()},
                                                                         {"inputCount", n(count).get()},
                                                                         {"inputScale", n(1).get()}});
    EXPECT_FALSE(forced(partial.get())) << count;
    Ref<JXFilter> whole = histogram(im.image.get(), count, 1);
    EXPECT_FALSE(forced(whole.get())) << count;
  }
  Ref<JXFilter> most = histogram(im.image.get(), 65536, 1);
  Ref<JXImage> widest = forced(most.get());
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->extent().size.width, 65536);
}

// 64.7 buckets: a 64-pixel histogram under a promise of width 64.7 (held
// as 65 whole pixels). At
// scale 0.5 a bin holding half the pixels reads 65535, one holding a
// quarter 32767.
TEST(JXHistogramPixels, FixedScaleAndBucketCount) {
  MRAutoreleasePool pool;
  const FloatImage im = rowsOfRed(8, {0.15f, 0.15f, 0.15f, 0.15f, 0.55f, 0.55f, 0.95f, 0.95f});
  Ref<JXFilter> f = histogram(im.image.get(), 64.7, 1);
  Ref<JXImage> promise = outputImage(f.get());
  ASSERT_TRUE(promise);
  EXPECT_EQ(promise->extent().size.width, 65);
  Ref<JXImage> made = forced(f.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->extent().size.width, 64);
  EXPECT_EQ(made->extent().size.height, 1);

  Ref<JXImage> out = outputImage(histogram(im.image.get(), 10, 0.5).get());
  const std::vector<uint16_t> h = renderHistogram(out.get(), 10);
  EXPECT_EQ(bin(h, 1, 0), 65535);
  EXPECT_EQ(bin(h, 5, 0), 32767);
  EXPECT_EQ(bin(h, 9, 0), 32767);
  EXPECT_EQ(bin(h, 0, 0), 0);
}

// The automatic scales: 0 (one for all channels) and -1 (per channel) make
// the tallest interior bin read 65535; bins 0 and n - 1 are cut there.
// Without an interior count (fewer than three buckets, or none there) a bin
// that holds pixels reads 65535 and an empty one 0.
TEST(JXHistogramPixels, AutomaticScales) {
  MRAutoreleasePool pool;
  // Red: 4 rows at 0.15 (bin 1), 2 at 0.55 (bin 5); green: 0.55 in 2 rows
  // (bin 5), else 0 (bin 0).
  std::vector<float> p;
  const float reds[] = {0.15f, 0.15f, 0.15f, 0.15f, 0.55f, 0.55f, 0.0f, 0.0f};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) p.insert(p.end(), {reds[y], y >= 6 ? 0.55f : 0.0f, 0, 1});
  const FloatImage im = floatImage(8, 8, std::move(p));
  {
    const std::vector<uint16_t> h = renderHistogram(outputImage(histogram(im.image.get(), 10, 0).get()).get(), 10);
    EXPECT_EQ(bin(h, 1, 0), 65535);
    EXPECT_EQ(bin(h, 5, 0), 32767);
    EXPECT_EQ(bin(h, 5, 1), 32767);  // green by the same factor
    EXPECT_EQ(bin(h, 0, 1), 65535);  // cut
  }
  {
    const std::vector<uint16_t> h = renderHistogram(outputImage(histogram(im.image.get(), 10, -1).get()).get(), 10);
    EXPECT_EQ(bin(h, 1, 0), 65535);
    // The per-channel factor is single precision: 65535.999 / 32 rounds to
    // 2048.
    EXPECT_EQ(bin(h, 5, 0), 32768);
    EXPECT_EQ(bin(h, 5, 1), 65535);  // green's own tallest interior bin
    // Blue has no interior count: its full bin 0 reads 65535, the rest 0.
    EXPECT_EQ(bin(h, 0, 2), 65535);
    EXPECT_EQ(bin(h, 5, 2), 0);
  }
  for (double scale : {0.0, -1.0}) {
    const std::vector<uint16_t> h = renderHistogram(outputImage(histogram(im.image.get(), 2, scale).get()).get(), 2);
    EXPECT_EQ(bin(h, 0, 0), 65535) << scale;
    EXPECT_EQ(bin(h, 1, 0), 65535) << scale;
    EXPECT_EQ(bin(h, 1, 2), 0) << scale;
  }
}

TEST(JXHistogramPixels, AutomaticBlackAndWhitePoints) {
  MRAutoreleasePool pool;
  const FloatImage im = flatImage(48, 40, 0.3f, 0.3f, 0.3f, 1);
  for (double quality : {1.0, 0.25}) {
    Ref<JXFilter> f = filter_test::make("JXAutoBlackPointWhitePoint",
                                        {{"inputImage", im.image.get()}, {"inputQuality", n(quality).get()}});
    Ref<JXImage> out = outputImage(f.get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent().size.width, 3);
    const std::vector<uint16_t> h = renderHistogram(out.get(), 3);
    const uint16_t want[3] = {19458, 19583, 19709};
    for (int t = 0; t < 3; t++) {
      for (int c = 0; c < 3; c++) EXPECT_EQ(bin(h, t, c), want[t]) << "point " << t << " channel " << c << " q " << quality;
      EXPECT_EQ(bin(h, t, 3), 65535);
    }
  }
}

// Areas larger than one tile of the counting, and areas reaching past the
// image (clear there), against a count of our own.
TEST(JXHistogramPixels, TiledCountingMatchesACountOfOurOwn) {
  MRAutoreleasePool pool;
  const FloatImage im = randomImage(5000, 300, 21);
  const struct {
    double x, y, w, h;
  } areas[] = {{0, 0, 5000, 300}, {-40, -10, 5100, 330}, {4095, 3, 3, 290}};
  for (const auto& a : areas) {
    const int bins = 128;
    const double scale = 40;
    Ref<JXImage> out = outputImage(areaHistogram(im.image.get(), rect(a.x, a.y, a.w, a.h), bins, scale).get());
    ASSERT_TRUE(out);
    const std::vector<uint16_t> got = renderHistogram(out.get(), bins);
    std::vector<double> counts(static_cast<size_t>(bins) * 4, 0.0);
    for (int y = static_cast<int>(a.y); y < a.y + a.h; y++)
      for (int x = static_cast<int>(a.x); x < a.x + a.w; x++)
        for (int c = 0; c < 4; c++) {
          const bool inside = x >= 0 && y >= 0 && x < im.width && y < im.height;
          const double v = inside ? im.at(x, y, c) : 0.0;
          const int b = v >= 1 ? bins - 1 : static_cast<int>(std::floor(v * bins));
          counts[static_cast<size_t>(b) * 4 + c] += 1;
        }
    const double k = 65535.999 / (a.w * a.h) * scale;
    int wrong = 0;
    for (size_t i = 0; i < counts.size(); i++) {
      const double v = counts[i] * k;
      wrong += got[i] != (v >= 65535 ? 65535 : static_cast<uint16_t>(v));
    }
    EXPECT_EQ(wrong, 0) << a.x << ", " << a.y << ", " << a.w << " x " << a.h;
  }
}

// An RGBA_8 image over the bytes (copied), rows top first unless
// bottomFirst, without colour matching, its extent at the origin given.
Ref<JXImage> eightBitImage(const std::vector<uint8_t>& bytes, int width, int height, bool bottomFirst, double ox,
                           double oy) {
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRArray> origin = MRArray::arrayWithObjects({n(ox).get(), n(oy).get()});
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()},
                                                                 {S("flipped").get(), n(bottomFirst ? 0 : 1).get()},
                                                                 {S("origin").get(), origin.get()}});
  return JXImage::imageWithBitmapData(data.get(), static_cast<size_t>(width) * 4, DXSizeMake(width, height),
                                      kJXFormatRGBA8, options.get());
}

// Random bytes (colour above alpha among them), both row orders, away from
// the origin; areas inside the image, off its corner and past its edges;
// bin counts that put byte values on bin edges (255), or not, or tell the
// single-precision k x (1/255) from k / 255 in one bin (53003). The counts,
// read at a scale where a 16-bit value is the count itself, are those of
// the same area of the image's float render, counted as floats.
TEST(JXHistogramPixels, EightBitImagesCountAsTheirFloatRender) {
  MRAutoreleasePool pool;
  const int width = 97, height = 61;
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  // A run of one value: a bin of many counts.
  std::fill(bytes.begin(), bytes.begin() + 4 * 30, uint8_t{255});
  const struct {
    bool bottomFirst;
    double ox, oy;
  } images[] = {{false, 0, 0}, {true, 0, 0}, {false, -13, 7}};
  const struct {
    double x, y, w, h;  // from the image's origin
  } areas[] = {{0, 0, width, height}, {5, 9, 40, 23}, {60, 40, 37, 21}, {-3, -2, width + 10, height + 1}};
  for (const auto& im : images) {
    Ref<JXImage> image = eightBitImage(bytes, width, height, im.bottomFirst, im.ox, im.oy);
    ASSERT_TRUE(image);
    const FloatImage floats = floatImage(width, height, renderRect(image.get(), im.ox, im.oy, width, height));
    for (const auto& a : areas)
      for (int bins : {255, 256, 7, 53003}) {
        const double scale = a.w * a.h / 65535.0;
        Ref<JXImage> fromBytes =
            outputImage(areaHistogram(image.get(), rect(im.ox + a.x, im.oy + a.y, a.w, a.h), bins, scale).get());
        Ref<JXImage> fromFloats =
            outputImage(areaHistogram(floats.image.get(), rect(a.x, a.y, a.w, a.h), bins, scale).get());
        ASSERT_TRUE(fromBytes && fromFloats);
        EXPECT_EQ(renderHistogram(fromBytes.get(), bins), renderHistogram(fromFloats.get(), bins))
            << bins << " bins, area " << a.x << ", " << a.y << ", " << a.w << " x " << a.h << ", bottom first "
            << im.bottomFirst << ", origin " << im.ox << ", " << im.oy;
      }
    // The whole-image histogram at quality 1 counts the same way.
    Ref<JXImage> whole = outputImage(histogram(image.get(), 255, width * height / 65535.0).get());
    Ref<JXImage> wholeFloats = outputImage(histogram(floats.image.get(), 255, width * height / 65535.0).get());
    ASSERT_TRUE(whole && wholeFloats);
    EXPECT_EQ(renderHistogram(whole.get(), 255), renderHistogram(wholeFloats.get(), 255));
  }
}

}  // namespace
