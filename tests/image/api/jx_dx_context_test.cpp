// 2D-graphics image contexts: drawing into cairo bitmap contexts held
// against bitmap-context renders (plain, scaled and rotated targets), the
// two kinds of lazy 2D-graphics image and their properties, the pixel
// sizes of provider images, scaled block requests, the parked engine
// contexts, the software switch and bad bounds.

#include "image/api/jx_dx_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_cl_context.h"
#include "image/api/jx_image.h"
#include "image/cpu/sw_context.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/dizuzi/server/server_state.h"
#include "image/engine/object.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/image_provider.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

Ref<MRDictionary> plain() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()}});
}

// W x H premultiplied RGBA_8, rows top first; translucent in places.
std::vector<uint8_t> pattern_bytes(int w, int h) {
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &bytes[(size_t(y) * w + x) * 4];
      const int a = 160 + (x * 7 + y * 3) % 96;
      p[0] = uint8_t(((x * 29 + y * 5) % 256) * a / 255);
      p[1] = uint8_t(((y * 17 + 30) % 256) * a / 255);
      p[2] = uint8_t(((x * y + 70) % 256) * a / 255);
      p[3] = uint8_t(a);
    }
  return bytes;
}

Ref<JXImage> image_of(const std::vector<uint8_t> &bytes, int w, int h) {
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), size_t(w) * 4, DXSizeMake(w, h), kJXFormatRGBA8, unmatched.get());
}

std::vector<uint8_t> bitmap_render(JXImage *image, int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h * 4, 0);
  Ref<JXBitmapContext> c =
      JXBitmapContext::contextWithBitmap(out.data(), w * 4, DXRectMake(0, 0, w, h), kJXFormatRGBA8, plain().get());
  c->render(image);
  return out;
}

int largest_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  if (a.size() != b.size()) return 1 << 30;
  int most = 0;
  for (size_t i = 0; i < a.size(); i++) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// A 2D-graphics bitmap context of premultiplied-last bytes over memory.
struct Target {
  Target(int w, int h) : w(w), h(h), memory(size_t(w) * h * 4, 0) {
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    context = DXBitmapContextCreate(memory.data(), w, h, 8, w * 4, rgb.get(), kDXImageAlphaPremultipliedLast);
  }
  ~Target() { DXContextRelease(context); }
  const std::vector<uint8_t> &pixels() {
    DXContextFlush(context);
    return memory;
  }
  const uint8_t *at(int x, int y) {  // y from the top
    DXContextFlush(context);
    return &memory[(size_t(y) * w + x) * 4];
  }
  int w, h;
  std::vector<uint8_t> memory;
  DXContextRef context = nullptr;
};

TEST(JXDXContext, ProviderPixelSides) {
  const struct {
    double v, side;
  } rows[] = {{100.0004, 100}, {100.3, 101}, {100, 100}, {100.0005, 101}, {0.2, 1}, {7.9996, 8}};
  for (const auto &row : rows) EXPECT_EQ(JXDXProviderPixelSide(row.v), row.side) << row.v;
}

// Drawn into a cairo bitmap context at its own size, through image
// providers and through data providers, the pixels are the bitmap
// context's.
TEST(JXDXContext, DrawsLikeABitmapContext) {
  MRAutoreleasePool pool;
  constexpr int W = 37, H = 23;
  std::vector<uint8_t> bytes = pattern_bytes(W, H);
  // A promoted image is no 2D-graphics image of its own: it is rendered.
  Ref<JXImage> image = image_of(bytes, W, H)->promotedImage(kJXFormatRGBAf);
  ASSERT_FALSE(image->dxImageRepresentation());
  const std::vector<uint8_t> reference = bitmap_render(image.get(), W, H);
  for (bool provider : {true, false}) {
    if (!provider) setenv("JX_NO_IMAGE_PROVIDER", "1", 1);
    Target target(W, H);
    ASSERT_NE(target.context, nullptr);
    Ref<JXContext> c = JXContext::contextWithDXContext(target.context, plain().get());
    ASSERT_TRUE(c);
    ASSERT_NE(JXDXContext::dxImpl(c.get()), nullptr);
    c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    EXPECT_LE(largest_difference(target.pixels(), reference), 2) << (provider ? "image provider" : "data provider");
    unsetenv("JX_NO_IMAGE_PROVIDER");
  }
}

// A target scaled by 2 gets the image rendered at device resolution; a
// rotated target gets it drawn under the rotation.
TEST(JXDXContext, ScaledAndRotatedTargets) {
  MRAutoreleasePool pool;
  // Left half red, right half blue, on 16 x 16.
  std::vector<uint8_t> bytes(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t *p = &bytes[(size_t(y) * 16 + x) * 4];
      p[0] = x < 8 ? 255 : 0;
      p[2] = x < 8 ? 0 : 255;
      p[3] = 255;
    }
  Ref<JXImage> image = image_of(bytes, 16, 16)->promotedImage(kJXFormatRGBAf);
  {
    Target target(32, 32);
    DXContextScaleCTM(target.context, 2, 2);
    Ref<JXContext> c = JXContext::contextWithDXContext(target.context, plain().get());
    c->drawImage(image.get(), DXRectMake(0, 0, 16, 16), DXRectMake(0, 0, 16, 16));
    EXPECT_EQ(target.at(4, 16)[0], 255);
    EXPECT_EQ(target.at(27, 16)[2], 255);
    EXPECT_EQ(target.at(27, 16)[0], 0);
  }
  {
    Target target(40, 40);
    DXContextTranslateCTM(target.context, 20, 20);
    DXContextRotateCTM(target.context, M_PI / 2);
    DXContextTranslateCTM(target.context, -8, -8);
    Ref<JXContext> c = JXContext::contextWithDXContext(target.context, plain().get());
    c->drawImage(image.get(), DXRectMake(0, 0, 16, 16), DXRectMake(0, 0, 16, 16));
    // A quarter turn puts the image's left half at the bottom (y up), so
    // at the lower rows of memory.
    EXPECT_GT(target.at(20, 24)[0], 200);
    EXPECT_GT(target.at(20, 15)[2], 200);
  }
}

// When the 2D-graphics layer asks for blocks at twice the size, the block
// origin is measured in the scaled image: bounds that do not start at the
// origin draw the edge where it is.
TEST(JXDXContext, ScaledBlockRequestKeepsOrigin) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> bytes(40 * 40 * 4);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      uint8_t *p = &bytes[(size_t(y) * 40 + x) * 4];
      p[0] = x < 20 ? 255 : 0;
      p[2] = x < 20 ? 0 : 255;
      p[3] = 255;
    }
  Ref<JXImage> image = image_of(bytes, 40, 40);
  Ref<JXContext> maker = JXContext::contextWithOptions(plain().get());
  Ref<DXImage> dx = maker->createDXImage(image.get(), DXRectMake(10, 10, 20, 20), kJXFormatARGB8);
  ASSERT_TRUE(dx);
  ASSERT_NE(dx->imageProvider(), nullptr);
  Target target(40, 40);
  DXContextScaleCTM(target.context, 2, 2);
  DXContextDrawImage(target.context, DXRectMake(0, 0, 20, 20), dx.get());
  // The edge at x = 20 of the image is the middle of the drawn image.
  EXPECT_GT(target.at(14, 20)[0], 200);
  EXPECT_GT(target.at(26, 20)[2], 200);
}

// Image-provider images for ARGB8, RGBA16 and RGBAf; data-provider images
// for other formats or with JX_NO_IMAGE_PROVIDER; the image comes back
// from the properties; a context without a target still makes them.
TEST(JXDXContext, KindsOfDXImage) {
  MRAutoreleasePool pool;
  std::vector<uint8_t> bytes = pattern_bytes(12, 9);
  Ref<JXImage> image = image_of(bytes, 12, 9);
  ASSERT_TRUE(JXContext::context());
  Ref<JXContext> c = JXContext::contextWithOptions(plain().get());
  ASSERT_TRUE(c);
  c->render(image.get());  // no target: nothing happens
  const struct {
    int32_t format;
    bool no_provider;
    bool image_provider;
  } rows[] = {{kJXFormatARGB8, false, true},  {kJXFormatRGBA16, false, true}, {kJXFormatRGBAf, false, true},
              {kJXFormatBGRA8, false, false}, {kJXFormatARGB8, true, false}};
  for (const auto &row : rows) {
    if (row.no_provider) setenv("JX_NO_IMAGE_PROVIDER", "", 1);
    Ref<DXImage> dx = c->createDXImage(image.get(), DXRectMake(0, 0, 12, 9), row.format);
    unsetenv("JX_NO_IMAGE_PROVIDER");
    ASSERT_TRUE(dx) << row.format;
    EXPECT_EQ(dx->imageProvider() != nullptr, row.image_provider) << row.format;
    EXPECT_EQ(dx->dataProvider() != nullptr, !row.image_provider) << row.format;
    EXPECT_EQ(dx->width(), 12u);
    EXPECT_EQ(dx->height(), 9u);
    if (row.image_provider) {
      EXPECT_EQ(DXImageGetProperty(dx.get(), "JXEmbeddedImage"), image.get());
      EXPECT_NE(DXImageGetProperty(dx.get(), "JXEmbeddedImageRect"), nullptr);
      EXPECT_EQ(JXImage::imageWithDXImage(dx.get()).get(), image.get());
    }
    // Either kind reads as the bitmap context's pixels.
    Target target(12, 9);
    DXContextDrawImage(target.context, DXRectMake(0, 0, 12, 9), dx.get());
    EXPECT_LE(largest_difference(target.pixels(), bitmap_render(image.get(), 12, 9)), 2) << row.format;
  }
  Ref<DXImage> wide = c->createDXImage(image.get(), DXRectMake(0, 0, 100.0004, 100.3), kJXFormatARGB8);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width(), 100u);
  EXPECT_EQ(wide->height(), 101u);
}

TEST(JXDXContext, BadBoundsGiveNoImage) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = image_of(pattern_bytes(4, 4), 4, 4);
  Ref<JXContext> c = JXContext::contextWithOptions(plain().get());
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (int32_t format : {kJXFormatARGB8, kJXFormatBGRA8, kJXFormatRGBAf}) {
    for (DXRect bounds : {DXRectMake(0, 0, nan, 4), DXRectMake(nan, 0, 4, 4), DXRectMake(0, 0, -4, 4),
                          DXRectMake(0, 0, 4, 0), DXRectMake(0, 0, 1e12, 1e12), DXRectMake(0, 0, 70000, 70000),
                          DXRectMake(0, 0, inf, 4)}) {
      EXPECT_FALSE(c->createDXImage(image.get(), bounds, format))
          << format << ": " << bounds.origin.x << " " << bounds.size.width << " x " << bounds.size.height;
    }
  }
}

TEST(JXDXContext, OutputColorSpace) {
  MRAutoreleasePool pool;
  Ref<JXContext> none = JXContext::contextWithOptions(plain().get());
  EXPECT_EQ(JXDXContext::dxImpl(none.get())->outputSpace(), nullptr);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDisplayRGB();
  DXContextRef target = DXBitmapContextCreate(nullptr, 4, 4, 8, 16, rgb.get(), kDXImageAlphaPremultipliedLast);
  Ref<JXContext> c = JXContext::contextWithDXContext(target, nullptr);
  EXPECT_EQ(JXDXContext::dxImpl(c.get())->outputSpace(), rgb.get());
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  EXPECT_NE(JXOutputSpaceForTarget(gray.get(), false), gray.get());
  c->invalidate();
  DXContextRelease(target);
}

// Parking is by (owner, engine context): an engine context evicted and
// freed whose address a new one takes is not handed to its old owner.
TEST(JXDXContext, ParkedListComparesOwners) {
  std::set<fe_context_struct *> fakes;
  auto fake = [&](uintptr_t n) {
    auto *p = reinterpret_cast<fe_context_struct *>(n << 4);
    fakes.insert(p);
    return p;
  };
  auto park = [&](const void *owner, fe_context_struct *context) {
    fe_context_struct *evicted = JXParkedContexts::park(owner, context);
    if (evicted != nullptr && fakes.count(evicted) == 0) fe_release(evicted);  // a real one from before
  };
  int a = 0, b = 0, c = 0, d = 0;
  fe_context_struct *x = fake(0x1001), *y = fake(0x1002), *z = fake(0x1003);
  park(&a, x);
  park(&b, y);
  park(&c, z);  // evicts one of the first two, as a third use does
  // Whatever slot x had, a new engine context at x's address parked by d
  // must not go back to a.
  JXParkedContexts::retrieve(&a, x);
  park(&d, x);
  EXPECT_FALSE(JXParkedContexts::retrieve(&a, x));
  EXPECT_TRUE(JXParkedContexts::retrieve(&d, x));
  JXParkedContexts::retrieve(&b, y);
  JXParkedContexts::retrieve(&c, z);
  EXPECT_EQ(JXParkedContexts::count(), 0);
}

// Three contexts used in turn: the second's and third's engine contexts
// stay parked, the first's was evicted and is made anew at its next lock.
// Switching the software renderer discards a parked engine context.
TEST(JXDXContext, ThreeContextsInTurn) {
  MRAutoreleasePool pool;
  Ref<JXContext> contexts[3];
  JXDXContextImpl *impls[3];
  fe_context_struct *engines[3];
  for (int i = 0; i < 3; i++) {
    contexts[i] = JXContext::contextWithOptions(plain().get());
    impls[i] = JXDXContext::dxImpl(contexts[i].get());
    engines[i] = impls[i]->_lockfeContext();
    ASSERT_NE(engines[i], nullptr);
    impls[i]->_unlockfeContext();
  }
  EXPECT_EQ(JXParkedContexts::count(), 2);
  for (int i = 1; i < 3; i++) {
    EXPECT_EQ(impls[i]->_lockfeContext(), engines[i]) << i;
    impls[i]->_unlockfeContext();
  }
  fe_context_struct *again = impls[0]->_lockfeContext();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(fe_is_a(again, fe_context_sw_type_id()));
  impls[0]->_unlockfeContext();
  // A parked context let go by the software switch; the next use makes one.
  contexts[0]->setObject_forKey(MRNumber::trueValue(), S(kJXContextUseSoftwareRenderer).get());
  EXPECT_TRUE(impls[0]->noAccel());
  fe_context_struct *software = impls[0]->_lockfeContext();
  EXPECT_NE(software, nullptr);
  impls[0]->_unlockfeContext();
  for (auto &c : contexts) c->invalidate();
}

}  // namespace

namespace {

// With a required speed the software rasteriser meets, the engine context
// is the GL back end's (on an offscreen context of its own), and draws the
// bitmap context's pixels.
TEST(JXDXContext, GLBackEndWhenFastEnough) {
  MRAutoreleasePool pool;
  if (!DXSServerOperationState(kDXSServerOperationAcceleratedClients)) GTEST_SKIP() << "no EGL display";
  constexpr int W = 29, H = 17;
  Ref<JXImage> image = image_of(pattern_bytes(W, H), W, H)->promotedImage(kJXFormatRGBAf);
  const std::vector<uint8_t> reference = bitmap_render(image.get(), W, H);
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionaryWithDictionary(plain().get());
  options->setObject(MRNumber::numberWithInt(0).get(), S("required_speed").get());
  Target target(W, H);
  Ref<JXContext> c = JXContext::contextWithDXContext(target.context, options.get());
  ASSERT_TRUE(c);
  JXDXContextImpl *impl = JXDXContext::dxImpl(c.get());
  fe_context_struct *engine = impl->_lockfeContext();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(fe_is_a(engine, fe_context_gl_type_id()));
  impl->_unlockfeContext();
  c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
  EXPECT_LE(largest_difference(target.pixels(), reference), 2);
  c->invalidate();
}

}  // namespace

namespace {

// Drawn through a shading (JX_USE_SHADINGS=1, set for a run of its own) or
// not, the image lands on the same pixels.
TEST(JXDXContextShading, DrawsLikeABitmapContext) {
  MRAutoreleasePool pool;
  if (const char *mode = std::getenv("JX_USE_SHADINGS")) {
    EXPECT_EQ(JXDXContextImpl::shadingMode(), std::atoi(mode));
  }
  constexpr int W = 31, H = 19;
  Ref<JXImage> image = image_of(pattern_bytes(W, H), W, H)->promotedImage(kJXFormatRGBAf);
  const std::vector<uint8_t> reference = bitmap_render(image.get(), W, H);
  Target target(W, H);
  Ref<JXContext> c = JXContext::contextWithDXContext(target.context, plain().get());
  c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
  EXPECT_LE(largest_difference(target.pixels(), reference), 2);
  c->invalidate();
}

}  // namespace

namespace {

// Contexts on several threads park and take back engine contexts in the
// one list (evicting each other's) and draw the same pixels; one
// data-provider image read by all of them renders once.
TEST(JXDXContext, ThreadsShareTheParkedList) {
  MRAutoreleasePool pool;
  constexpr int W = 12, H = 8, kThreads = 4, kRounds = 12;
  Ref<JXImage> image = image_of(pattern_bytes(W, H), W, H)->promotedImage(kJXFormatRGBAf);
  const std::vector<uint8_t> reference = bitmap_render(image.get(), W, H);
  Ref<JXContext> maker = JXContext::contextWithOptions(plain().get());
  Ref<DXImage> shared = maker->createDXImage(image.get(), DXRectMake(0, 0, W, H), kJXFormatBGRA8);
  ASSERT_TRUE(shared);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      MRAutoreleasePool inner;
      for (int round = 0; round < kRounds; round++) {
        Target target(W, H);
        Ref<JXContext> c = JXContext::contextWithDXContext(target.context, plain().get());
        c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
        if (largest_difference(target.pixels(), reference) > 2) mismatches++;
        Target other(W, H);
        DXContextDrawImage(other.context, DXRectMake(0, 0, W, H), shared.get());
        if (largest_difference(other.pixels(), reference) > 2) mismatches++;
        c->invalidate();
      }
    });
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_LE(JXParkedContexts::count(), 2);
}

}  // namespace
