// Several threads, each with a bitmap context of its own, rendering one
// shared buffer image and filter chains over it. Every thread must see the
// pixels a lone render gives; under ThreadSanitizer (make tsan) the engine's
// shared caches must also run without a race.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "filters/builtin_filters.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

constexpr int kThreads = 8;
constexpr int kSide = 48;

// A kSide x kSide opaque RGBA_8 pattern as a 2D-graphics image.
Ref<DXImage> pattern_image() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
  for (int i = 0; i < kSide * kSide; i++) {
    bytes[i * 4 + 0] = static_cast<uint8_t>(i * 37);
    bytes[i * 4 + 1] = static_cast<uint8_t>(i * 53 + 11);
    bytes[i * 4 + 2] = static_cast<uint8_t>(i * 91 + 3);
    bytes[i * 4 + 3] = 255;
  }
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes.data(), bytes.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(kSide, kSide, 8, 32, kSide * 4, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(),
                       nullptr, false, kDXRenderingIntentDefault);
}

Ref<JXImage> filtered(const char* name, JXImage* input, const char* key, double value) {
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return Ref<JXImage>();
  f->setDefaults();
  f->setValue_forKey(input, S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithDouble(value).get(), S(key).get());
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

// The images each thread draws: the shared image itself and chains over it
// (blur, colour filters, transforms, compositing over the image).
std::vector<Ref<JXImage>> chains(JXImage* shared) {
  std::vector<Ref<JXImage>> images;
  images.push_back(Ref<JXImage>(shared));
  Ref<JXImage> blurred = filtered("JXGaussianBlur", shared, "inputRadius", 2.5);
  images.push_back(blurred);
  Ref<JXImage> exposed = filtered("JXExposureAdjust", blurred.get(), "inputEV", 0.5);
  images.push_back(exposed);
  images.push_back(filtered("JXColorControls", shared, "inputSaturation", 0.25));
  images.push_back(shared->imageByApplyingTransform(DXAffineTransformMake(0.75, 0.25, -0.25, 0.75, 9, 3)));
  images.push_back(exposed->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, 5.5, -3.25))
                       ->imageByCompositingOverImage(shared));
  return images;
}

std::vector<uint8_t> render(JXBitmapContext* context, std::vector<uint8_t>& dest, JXImage* image) {
  std::fill(dest.begin(), dest.end(), 0);
  context->render(image);
  return dest;
}

Ref<JXBitmapContext> make_context(std::vector<uint8_t>& dest) {
  dest.assign(static_cast<size_t>(kSide) * kSide * 4, 0);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  return JXBitmapContext::contextWithBitmap(dest.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide), kJXFormatRGBA8,
                                            plain.get());
}

}  // namespace

namespace {

// Eight threads draw chains over one shared image made with the options;
// every drawing must match a lone drawing.
void draw_from_eight_threads(MRDictionary* options) {
  // What each image gives when one thread draws it alone, on a fresh image
  // so that the shared one starts with nothing cached.
  std::vector<std::vector<uint8_t>> expected;
  {
    MRAutoreleasePool inner;
    Ref<JXImage> alone = JXImage::imageWithDXImage(pattern_image().get(), options);
    std::vector<uint8_t> dest;
    Ref<JXBitmapContext> context = make_context(dest);
    ASSERT_TRUE(context);
    for (const Ref<JXImage>& image : chains(alone.get())) {
      ASSERT_TRUE(image);
      expected.push_back(render(context.get(), dest, image.get()));
    }
  }

  Ref<JXImage> shared = JXImage::imageWithDXImage(pattern_image().get(), options);
  ASSERT_TRUE(shared);
  // Half the threads build their chains on the shared image themselves; the
  // others draw chains built here.
  const std::vector<Ref<JXImage>> built_here = chains(shared.get());
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      MRAutoreleasePool thread_pool;
      std::vector<uint8_t> dest;
      Ref<JXBitmapContext> context = make_context(dest);
      if (!context) {
        failures++;
        return;
      }
      const std::vector<Ref<JXImage>> own = t % 2 == 0 ? chains(shared.get()) : built_here;
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 3; round++)
        for (size_t i = 0; i < own.size(); i++) {
          const size_t k = (i + static_cast<size_t>(t)) % own.size();
          if (!own[k]) {
            failures++;
            continue;
          }
          if (render(context.get(), dest, own[k].get()) != expected[k]) mismatches++;
        }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

TEST(JXConcurrentRender, EightContextsShareOneBufferImage) {
  MRAutoreleasePool pool;
  JXBuiltinFiltersDefine();
  draw_from_eight_threads(
      MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}}).get());
}

// The same while the shared image's pixels are collected after every
// drawing (a collection delay of a microsecond) and made again by whichever
// thread needs them next.
TEST(JXConcurrentRender, PixelsCollectedWhileOtherThreadsDraw) {
  MRAutoreleasePool pool;
  JXBuiltinFiltersDefine();
  draw_from_eight_threads(MRDictionary::dictionaryWithPairs(
                              {{S("color_space").get(), MRNull::null()},
                               {S("gc_delay").get(), MRNumber::numberWithDouble(1e-6).get()}})
                              .get());
}
