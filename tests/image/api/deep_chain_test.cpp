// Programs may derive images from images without bound. A chain deeper than
// the engine draws is refused with one message and draws nothing; a chain
// within the bound draws what it stands for; building, drawing and
// releasing chains of any length never exhausts the stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/engine/graph/tree.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

constexpr int kSide = 8;
constexpr int kLongChain = 100000;

struct Drawn {
  std::vector<uint8_t> pixels;
  std::string log;
};

// The image's (0, 0, 8, 8) drawn without colour matching into transparent
// memory, with what the engine logged meanwhile.
Drawn draw(JXImage* image) {
  Drawn d{std::vector<uint8_t>(kSide * kSide * 4, 0), {}};
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(d.pixels.data(), kSide * 4,
                                                                    DXRectMake(0, 0, kSide, kSide), kJXFormatRGBA8,
                                                                    plain.get());
  if (!context) return d;
  testing::internal::CaptureStderr();
  context->render(image);
  d.log = testing::internal::GetCapturedStderr();
  return d;
}

Ref<JXImage> colour(double r, double g, double b) {
  return JXImage::imageWithColor(JXColor::colorWithRed(r, g, b, 1.0).get());
}

// Pixel (x, y) of the drawn memory, top row first, as 0xRRGGBBAA.
uint32_t pixel(const Drawn& d, int x, int y) {
  const uint8_t* p = &d.pixels[(static_cast<size_t>(y) * kSide + x) * 4];
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// links compositings over a grey ground of rectangles from the origin, of
// 1 to 8 pixels each way by the link's number, red, green or blue by the
// number mod 3: the last link that covers a pixel decides its colour.
int link_width(int i) { return 1 + i % kSide; }
int link_height(int i) { return 1 + (i / kSide) % kSide; }

Ref<JXImage> composited_chain(int links) {
  Ref<JXImage> colours[3] = {colour(1, 0, 0), colour(0, 1, 0), colour(0, 0, 1)};
  Ref<JXImage> image = colour(0.5, 0.5, 0.5)->imageByCroppingToRect(DXRectMake(0, 0, kSide, kSide));
  for (int i = 0; i < links; i++) {
    Ref<JXImage> rect = colours[i % 3]->imageByCroppingToRect(DXRectMake(0, 0, link_width(i), link_height(i)));
    image = rect->imageByCompositingOverImage(image.get());
  }
  return image;
}

uint32_t expected_composited(int links, int x, int y) {
  // Rows are drawn top first; working space has y up.
  const int wy = kSide - 1 - y;
  for (int i = links - 1; i >= 0; i--) {
    if (x < link_width(i) && wy < link_height(i)) {
      static const uint32_t rgb[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
      return rgb[i % 3];
    }
  }
  return 0x808080FFu;
}

// links translations by one pixel alternately right and left over a
// one-pixel square at (2, 3): an even chain leaves it where it is.
Ref<JXImage> affine_chain(int links) {
  Ref<JXImage> image = colour(1, 1, 1)->imageByCroppingToRect(DXRectMake(2, 3, 1, 1));
  for (int i = 0; i < links; i++)
    image = image->imageByApplyingTransform(DXAffineTransformMakeTranslation(i % 2 == 0 ? 1 : -1, 0));
  return image;
}

bool refused(const Drawn& d) { return d.log.find("Rizod: the image graph is deeper than") != std::string::npos; }

bool all_clear(const Drawn& d) {
  for (uint8_t b : d.pixels)
    if (b != 0) return false;
  return true;
}

}  // namespace

// The square at (2, 3) of an even chain of moves, and nothing else.
void expect_square_in_place(const Drawn& d, const char* name) {
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++)
      ASSERT_EQ(pixel(d, x, y), x == 2 && y == kSide - 4 ? 0xFFFFFFFFu : 0u) << name << " at " << x << "," << y;
}

// 100,000 compositings: one line and nothing drawn. 100,000 moves: they
// fold into one, translated in a loop, and draw the square in place. Either
// chain is described and released without recursing down it.
TEST(JXDeepChain, ChainsFarBeyondTheBound) {
  MRAutoreleasePool pool;
  struct Case {
    const char* name;
    Ref<JXImage> (*make)(int);
    bool refused;
  };
  for (const Case& c : {Case{"compositing", composited_chain, true}, Case{"affine", affine_chain, false}}) {
    MRAutoreleasePool inner;
    Ref<JXImage> image = c.make(kLongChain);
    ASSERT_TRUE(image) << c.name;
    Drawn d = draw(image.get());
    EXPECT_EQ(refused(d), c.refused) << c.name << ": " << d.log.substr(0, 200);
    EXPECT_LT(d.log.size(), 200u) << c.name;  // one line at most
    if (c.refused)
      EXPECT_TRUE(all_clear(d)) << c.name;
    else
      expect_square_in_place(d, c.name);
    // Described down to a depth, the rest by name.
    Ref<MRString> text = JXSampler::samplerWithImage(image.get())->description();
    ASSERT_TRUE(text) << c.name;
    EXPECT_NE(std::string(text->UTF8String()).find("{fe-image-operator:"), std::string::npos) << c.name;
    image = Ref<JXImage>();  // the whole chain goes in one release
  }
}

// A compositing chain lies on a cropped colour, two images below its links:
// with FE_TREE_MAX_DEPTH - 2 links it is drawn, one more and it is refused.
// Moves with a crop every 1,000 links translate a run at a time: 100,000
// of them are 100 runs deep and drawn.
TEST(JXDeepChain, ChainsAtTheBound) {
  MRAutoreleasePool pool;
  const int links = FE_TREE_MAX_DEPTH - 2;
  Drawn composited = draw(composited_chain(links).get());
  EXPECT_FALSE(refused(composited)) << composited.log.substr(0, 200);
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++)
      ASSERT_EQ(pixel(composited, x, y), expected_composited(links, x, y)) << x << "," << y;
  EXPECT_TRUE(refused(draw(composited_chain(links + 1).get())));

  Ref<JXImage> moved = colour(1, 1, 1)->imageByCroppingToRect(DXRectMake(2, 3, 1, 1));
  for (int i = 0; i < kLongChain; i++) {
    moved = moved->imageByApplyingTransform(DXAffineTransformMakeTranslation(i % 2 == 0 ? 1 : -1, 0));
    if (i % 1000 == 999) moved = moved->imageByCroppingToRect(DXRectMake(0, 0, kSide, kSide));
  }
  Drawn d = draw(moved.get());
  EXPECT_FALSE(refused(d)) << d.log.substr(0, 200);
  expect_square_in_place(d, "moves and crops");
}

// Compositing chains within the bound: the OVER node they become is drawn
// as a chain of source-over steps up to 64 children and as a balanced tree
// of them beyond; both give what the links stand for.
TEST(JXDeepChain, CompositingChainsOfEveryLength) {
  MRAutoreleasePool pool;
  for (int links : {1, 2, 3, 63, 64, 65, 200}) {
    Drawn d = draw(composited_chain(links).get());
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++)
        ASSERT_EQ(pixel(d, x, y), expected_composited(links, x, y)) << links << " links at " << x << "," << y;
  }
}

// A balanced tree of compositings, 17 deep, over 65,536 rectangles as above
// (the first on top): its OVER node of 65,536 children is drawn without
// a recursion as long as its children.
TEST(JXDeepChain, WideCompositingTreesAreDrawn) {
  MRAutoreleasePool pool;
  constexpr int kLeaves = 65536;
  Ref<JXImage> colours[3] = {colour(1, 0, 0), colour(0, 1, 0), colour(0, 0, 1)};
  std::vector<Ref<JXImage>> level;
  for (int i = 0; i < kLeaves; i++)
    level.push_back(colours[i % 3]->imageByCroppingToRect(DXRectMake(0, 0, link_width(i), link_height(i))));
  while (level.size() > 1) {
    std::vector<Ref<JXImage>> up;
    for (size_t i = 0; i + 1 < level.size(); i += 2) up.push_back(level[i]->imageByCompositingOverImage(level[i + 1].get()));
    level.swap(up);
  }
  Drawn d = draw(level[0].get());
  EXPECT_FALSE(refused(d));
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      const int wy = kSide - 1 - y;
      uint32_t expected = 0;
      for (int i = 0; i < kLeaves && expected == 0; i++)
        if (x < link_width(i) && wy < link_height(i)) expected = (0xFF000000u >> (8 * (i % 3))) | 0xFFu;
      ASSERT_EQ(pixel(d, x, y), expected) << x << "," << y;
    }
}
