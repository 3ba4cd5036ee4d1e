#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image_provider.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

struct Request {
  uint64_t x, y, width, height;
  bool operator<(const Request& o) const {
    return std::tie(x, y, width, height) < std::tie(o.x, o.y, o.width, o.height);
  }
};

// The byte pattern a provider writes at pixel (x, y), counted in the rows
// it is handed.
void put_pattern(uint8_t* p, uint64_t x, uint64_t y) {
  p[0] = static_cast<uint8_t>(x * 3);
  p[1] = static_cast<uint8_t>(y * 5);
  p[2] = 0x40;
  p[3] = 0xFF;
}

}  // namespace

// Writes the pattern and records every request: origin, size, thread and
// user information.
class RecordingProvider : public MRObject {
  MR_DECLARE_CLASS(RecordingProvider, MRObject)

 public:
  std::mutex lock;
  std::vector<Request> requests;
  std::set<std::thread::id> threads;
  MRObject* lastInfo = nullptr;
};

static void record_data(MRObject* self, MRSelector, void* pixels, uint64_t row, uint64_t x, uint64_t y, uint64_t w,
                        uint64_t h, MRObject* info) {
  auto* p = static_cast<RecordingProvider*>(self);
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->requests.push_back({x, y, w, h});
    p->threads.insert(std::this_thread::get_id());
    p->lastInfo = info;
  }
  for (uint64_t j = 0; j < h; j++)
    for (uint64_t i = 0; i < w; i++) put_pattern(static_cast<uint8_t*>(pixels) + j * row + i * 4, x + i, y + j);
}

MR_DEFINE_CLASS(RecordingProvider, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("provideImageData:bytesPerRow:origin::size::userInfo:"), &record_data);
})

// Answers only textures.
class TextureOnlyProvider : public MRObject {
  MR_DECLARE_CLASS(TextureOnlyProvider, MRObject)
};

static uint32_t give_texture(MRObject*, MRSelector, const JXImageProviderTextureInfoStruct*, const DXRect*,
                             MRObject*) {
  return 7;
}

MR_DEFINE_CLASS(TextureOnlyProvider, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("provideImageTexture:bounds:userInfo:"), &give_texture);
})

// Raises in the data method, after writing nothing.
class RaisingProvider : public MRObject {
  MR_DECLARE_CLASS(RaisingProvider, MRObject)
};

static void raise_data(MRObject*, MRSelector, void*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, MRObject*) {
  throw std::runtime_error("no pixels today");
}
static void raise_mr_data(MRObject*, MRSelector, void*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                          MRObject*) {
  MRException::raise("ProviderFailure", "no pixels");
}

MR_DEFINE_CLASS(RaisingProvider, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("provideImageData:bytesPerRow:origin::size::userInfo:"), &raise_data);
})

class MRRaisingProvider : public MRObject {
  MR_DECLARE_CLASS(MRRaisingProvider, MRObject)
};
MR_DEFINE_CLASS(MRRaisingProvider, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("provideImageData:bytesPerRow:origin::size::userInfo:"), &raise_mr_data);
})

namespace {

Ref<MRDictionary> plain_output() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()}});
}

// Renders the image's extent into RGBA_8 memory, top row first.
std::vector<uint8_t> render(JXImage* image, int width, int height, uint8_t fill = 0xEE) {
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4, fill);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), width * 4, DXRectMake(0, 0, width, height), kJXFormatRGBA8, plain_output().get());
  if (context) context->render(image);
  return dest;
}

Ref<MRDictionary> flipped_with(MRObject* tile) {
  if (tile == nullptr) return MRDictionary::dictionaryWithPairs({{S("flipped").get(), S("yes").get()}});
  return MRDictionary::dictionaryWithPairs({{S("flipped").get(), S("yes").get()}, {S("tile_size").get(), tile}});
}

}  // namespace

// The whole-image path: the pixels the provider wrote, asked for once
// however often the image is drawn, with the user information handed back;
// the cache hint is set.
TEST(JXImageProvider, WholeImageIsAskedOnceAndDrawnAsWritten) {
  MRAutoreleasePool pool;
  constexpr int W = 9, H = 6;
  Ref<RecordingProvider> provider = MRMake<RecordingProvider>();
  Ref<MRString> info = S("info");
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("flipped").get(), S("yes").get()}, {S("user_info").get(), info.get()}});
  Ref<JXImage> image = JXImageWithImageProvider(provider.get(), W, H, kJXFormatRGBA8, nullptr, options.get());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->cacheHint());
  EXPECT_TRUE(DXRectEqualToRect(image->extent(), DXRectMake(0, 0, W, H)));
  for (int pass = 0; pass < 2; pass++) {
    std::vector<uint8_t> out = render(image.get(), W, H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint8_t want[4];
        put_pattern(want, x, y);
        ASSERT_EQ(0, std::memcmp(&out[(y * W + x) * 4], want, 4)) << x << "," << y << " pass " << pass;
      }
  }
  ASSERT_EQ(provider->requests.size(), 1u);
  EXPECT_EQ(provider->requests[0].width, uint64_t(W));
  EXPECT_EQ(provider->requests[0].height, uint64_t(H));
  EXPECT_EQ(provider->lastInfo, info.get());
}

// Without the data method the image is opaque white, whatever else the
// provider answers (a CPU context asks for no texture).
TEST(JXImageProvider, TextureOnlyProviderGivesOpaqueWhite) {
  MRAutoreleasePool pool;
  Ref<TextureOnlyProvider> provider = MRMake<TextureOnlyProvider>();
  Ref<JXImage> image = JXImageWithImageProvider(provider.get(), 4, 3, kJXFormatRGBA8, nullptr, nullptr);
  ASSERT_TRUE(image);
  std::vector<uint8_t> out = render(image.get(), 4, 3, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xFF; }));
  // "tile_size" without the data method still takes the whole-image path.
  Ref<JXImage> tiled = JXImageWithImageProvider(provider.get(), 4, 3, kJXFormatRGBA8, nullptr,
                                                flipped_with(MRNumber::numberWithInt(2).get()).get());
  out = render(tiled.get(), 4, 3, 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xFF; }));
}

// Tile sizes: the tiles asked for, per form of the option; sizes that are
// no number, NaN or larger than the image are limited to the image.
TEST(JXImageProvider, TileSizes) {
  MRAutoreleasePool pool;
  struct Case {
    const char* name;
    Ref<MRObject> value;
    uint64_t width, height;
    std::set<uint64_t> widths, heights;  // of the tiles asked for
    size_t count;
  } cases[] = {
      {"256", MRNumber::numberWithInt(256), 1000, 600, {256, 232}, {256, 88}, 12},
      {"(128, 64)", MRArray::arrayWithObjects({MRNumber::numberWithInt(128).get(), MRNumber::numberWithInt(64).get()}),
       256, 128, {128}, {64}, 4},
      {"vector", JXVector::vectorWithX(100, 50), 150, 100, {100, 50}, {50}, 4},
      {"string", S("128"), 300, 200, {300}, {200}, 1},
      {"NaN", MRNumber::numberWithDouble(NAN), 300, 200, {300}, {200}, 1},
      {"huge", MRNumber::numberWithDouble(1e30), 300, 200, {300}, {200}, 1},
      {"(1e30, 40)", MRArray::arrayWithObjects({MRNumber::numberWithDouble(1e30).get(),
                                                MRNumber::numberWithInt(40).get()}),
       300, 100, {300}, {40, 20}, 3},
  };
  for (const Case& c : cases) {
    Ref<RecordingProvider> provider = MRMake<RecordingProvider>();
    Ref<JXImage> image = JXImageWithImageProvider(provider.get(), c.width, c.height, kJXFormatRGBA8, nullptr,
                                                  flipped_with(c.value.get()).get());
    ASSERT_TRUE(image) << c.name;
    std::vector<uint8_t> out = render(image.get(), int(c.width), int(c.height));
    std::set<Request> unique(provider->requests.begin(), provider->requests.end());
    std::set<uint64_t> widths, heights;
    for (const Request& r : unique) {
      widths.insert(r.width);
      heights.insert(r.height);
    }
    EXPECT_EQ(widths, c.widths) << c.name;
    EXPECT_EQ(heights, c.heights) << c.name;
    EXPECT_EQ(unique.size(), c.count) << c.name;
    // Tiles land where they belong.
    for (uint64_t y = 0; y < c.height; y += 37)
      for (uint64_t x = 0; x < c.width; x += 41) {
        uint8_t want[4];
        put_pattern(want, x, y);
        ASSERT_EQ(0, std::memcmp(&out[(y * c.width + x) * 4], want, 4)) << c.name << " " << x << "," << y;
      }
  }
}

// An empty image with a tile size is made (whole-image path) and draws
// nothing; no provider is no image.
TEST(JXImageProvider, EmptyImagesAndNoProvider) {
  MRAutoreleasePool pool;
  Ref<RecordingProvider> provider = MRMake<RecordingProvider>();
  for (auto size : {std::pair<uint64_t, uint64_t>{0, 10}, {10, 0}, {0, 0}}) {
    Ref<JXImage> image = JXImageWithImageProvider(provider.get(), size.first, size.second, kJXFormatRGBA8, nullptr,
                                                  flipped_with(MRNumber::numberWithInt(4).get()).get());
    if (image) render(image.get(), 4, 4);
  }
  EXPECT_FALSE(JXImageWithImageProvider(nullptr, 4, 4, kJXFormatRGBA8, nullptr, nullptr));
}

// What a provider raises is caught, whatever its kind: the render goes on
// with the pixels as the engine allocated them.
TEST(JXImageProvider, RaisingProviderDoesNotStopTheRender) {
  MRAutoreleasePool pool;
  Ref<MRObject> providers[] = {MRMake<RaisingProvider>(), MRMake<MRRaisingProvider>()};
  Ref<MRNumber> two = MRNumber::numberWithInt(2);
  for (auto& provider : providers)
    for (MRObject* tile : {static_cast<MRObject*>(nullptr), static_cast<MRObject*>(two.get())}) {
      Ref<JXImage> image =
          JXImageWithImageProvider(provider.get(), 4, 4, kJXFormatRGBA8, nullptr, flipped_with(tile).get());
      ASSERT_TRUE(image);
      render(image.get(), 4, 4);
    }
}

// Concurrent renders of one whole-image provider image ask once.
TEST(JXImageProvider, ConcurrentRendersAskOnce) {
  MRAutoreleasePool pool;
  Ref<RecordingProvider> provider = MRMake<RecordingProvider>();
  Ref<JXImage> image = JXImageWithImageProvider(provider.get(), 32, 32, kJXFormatRGBA8, nullptr, flipped_with(nullptr).get());
  ASSERT_TRUE(image);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&] {
      MRAutoreleasePool inner;
      render(image.get(), 32, 32);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(provider->requests.size(), 1u);
}

// The form with a user information and a flipped flag.
TEST(JXImageProvider, UserInfoForm) {
  MRAutoreleasePool pool;
  Ref<RecordingProvider> provider = MRMake<RecordingProvider>();
  Ref<MRString> info = S("mine");
  Ref<JXImage> image =
      JXImageWithImageProvider(provider.get(), info.get(), DXSizeMake(5.9, 3.2), kJXFormatRGBA8, true, nullptr);
  ASSERT_TRUE(image);
  EXPECT_TRUE(DXRectEqualToRect(image->extent(), DXRectMake(0, 0, 5, 3)));
  std::vector<uint8_t> out = render(image.get(), 5, 3);
  uint8_t want[4];
  put_pattern(want, 4, 0);
  EXPECT_EQ(0, std::memcmp(&out[4 * 4], want, 4));
  EXPECT_EQ(provider->lastInfo, info.get());
}
