// Patterns and pattern colours: creation and its checks, the cell repeated
// at the step and placed by the matrix in the context's default space, the
// colour's alpha, image patterns and the will-deallocate callbacks.

#include "platform/dizuzi/pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/context.h"

namespace {

// Little-endian 32-bit words with alpha first, so a pixel read as a uint32_t is 0xAARRGGBB: opaque
// red is 0xFFFF0000. Colour is premultiplied, so red at half alpha stores about 128 in both the
// alpha and the red byte.
constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

// A cell of 2 × 2 units: red at its lower left unit, blue at its upper
// right; the rest clear.
void draw_checker(void*, DXContext* c) {
  DXContextSetRGBFillColor(c, 1, 0, 0, 1);
  DXContextFillRect(c, DXRect{{0, 0}, {1, 1}});
  DXContextSetRGBFillColor(c, 0, 0, 1, 1);
  DXContextFillRect(c, DXRect{{1, 1}, {1, 1}});
}

// The callback table is static, so it still exists when the pattern is drawn after this function
// has returned. The step is used for both axes. The default of 2 equals the cell's size, so cells
// touch without gap or overlap.
Ref<DXPattern> checker(DXAffineTransform m = {1, 0, 0, 1, 0, 0}, double step = 2) {
  static const DXPatternCallbacks callbacks{0, &draw_checker, nullptr};
  return DXPatternCreate(nullptr, DXRect{{0, 0}, {2, 2}}, m, step, step, kDXPatternTilingConstantSpacing, false,
                         &callbacks);
}

// The member order matters: the initialiser of c uses pixels and rgb, so both must be declared
// before it. The destructor's body releases the context first, while the buffer it draws into is
// still alive.
struct Canvas {
  static constexpr int kSide = 8;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSide * kSide, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(pixels.data(), kSide, kSide, 8, kSide * 4, rgb.get(), kBGRA);
  ~Canvas() { DXContextRelease(c); }
  // Pixel (x, y) with y counted from the bottom, as user space runs.
  uint32_t at(int x, int y) {
    // Drawing may still be pending in the context, so it is flushed before the buffer is read.
    DXContextFlush(c);
    // Row 0 of the buffer is the top one. With a side of 8, at(0, 0) reads row 7, which is index
    // 56.
    return pixels[size_t(kSide - 1 - y) * kSide + x];
  }
  // Covers the whole canvas as long as the transform is unchanged. The colour stays set on the
  // context afterwards.
  void fill(DXColor* color) {
    DXContextSetFillColorWithColor(c, color);
    DXContextFillRect(c, DXRect{{0, 0}, {double(kSide), double(kSide)}});
  }
};

TEST(DXPattern, CreationChecksItsGeometry) {
  Ref<DXPattern> p = checker();
  ASSERT_TRUE(p);
  EXPECT_EQ(DXPatternGetType(p.get()), kDXPatternTypeTiling);
  EXPECT_EQ(DXPatternGetTiling(p.get()), kDXPatternTilingConstantSpacing);
  EXPECT_EQ(DXPatternGetBounds(p.get()).size.width, 2);
  EXPECT_EQ(DXPatternGetStep(p.get()).height, 2);
  EXPECT_FALSE(DXPatternIsOpaque(p.get()));
  EXPECT_EQ(DXPatternGetImage(p.get()), nullptr);
  // A step of 0 repeats at the cell's size.
  Ref<DXPattern> zero = DXPatternCreate(nullptr, DXRect{{0, 0}, {3, 5}}, {1, 0, 0, 1, 0, 0}, 0, 0,
                                        kDXPatternTilingNoDistortion, true, nullptr);
  EXPECT_EQ(DXPatternGetStep(zero.get()).width, 3);
  EXPECT_EQ(DXPatternGetStep(zero.get()).height, 5);
  EXPECT_TRUE(DXPatternIsOpaque(zero.get()));
  struct Bad {
    DXRect bounds;
    DXAffineTransform m;
    double step;
  };
  // Each row has one kind of bad value and is valid otherwise: a NaN width, an infinite matrix
  // entry, a NaN step, a negative width. A refusal can therefore be traced to that value.
  for (const Bad& b : {Bad{{{0, 0}, {NAN, 1}}, {1, 0, 0, 1, 0, 0}, 1},
                       Bad{{{0, 0}, {1, 1}}, {1, 0, 0, INFINITY, 0, 0}, 1},
                       Bad{{{0, 0}, {1, 1}}, {1, 0, 0, 1, 0, 0}, NAN},
                       Bad{{{0, 0}, {-1, 1}}, {1, 0, 0, 1, 0, 0}, 1}})
    EXPECT_FALSE(DXPatternCreate(nullptr, b.bounds, b.m, b.step, b.step, kDXPatternTilingNoDistortion, false,
                                 nullptr));
  Ref<DXPattern> shading = DXPatternCreateShading({1, 0, 0, 1, 0, 0});
  EXPECT_EQ(DXPatternGetType(shading.get()), kDXPatternTypeShading);
}

TEST(DXPattern, FillsRepeatTheCellAtTheStep) {
  Canvas canvas;
  // The Ref returned by checker() dies at the end of this statement, so the colour has to hold the
  // pattern itself for the fill below to work.
  Ref<DXColor> color = DXColorCreateWithPattern(checker().get(), 1);
  ASSERT_TRUE(color);
  EXPECT_TRUE(DXColorGetPattern(color.get()));
  canvas.fill(color.get());
  for (int y = 0; y < Canvas::kSide; ++y)
    for (int x = 0; x < Canvas::kSide; ++x) {
      // Odd and even coordinates pick the unit of the cell: (4, 6) is red, (5, 3) is blue and (4,
      // 3) stays 0, as the buffer started out and the cell paints nothing there.
      const uint32_t want = (x % 2 == 0 && y % 2 == 0) ? 0xFFFF0000u : (x % 2 == 1 && y % 2 == 1) ? 0xFF0000FFu : 0;
      ASSERT_EQ(canvas.at(x, y), want) << x << " " << y;
    }
}

TEST(DXPattern, TheMatrixPlacesCellsInTheDefaultSpace) {
  Canvas canvas;
  // Moved one unit right: the red units are at odd x. The current
  // transform does not move the cells.
  Ref<DXColor> color = DXColorCreateWithPattern(checker({1, 0, 0, 1, 1, 0}).get(), 1);
  // The rectangle starts at -3 to undo this move, so the fill still covers x from 0 to 8. If the
  // cells followed the transform, red would land on 1 + 3 = 4 and the other even columns, and the
  // check at x = 1 would fail.
  DXContextTranslateCTM(canvas.c, 3, 0);
  DXContextSetFillColorWithColor(canvas.c, color.get());
  DXContextFillRect(canvas.c, DXRect{{-3, 0}, {8, 8}});
  EXPECT_EQ(canvas.at(1, 0), 0xFFFF0000u);
  EXPECT_EQ(canvas.at(0, 0), 0u);
  // Blue sits at (1, 1) in the cell, and the matrix moves it to (2, 1).
  EXPECT_EQ(canvas.at(2, 1), 0xFF0000FFu);
}

TEST(DXPattern, TheColoursAlphaScalesTheCell) {
  Canvas canvas;
  Ref<DXColor> color = DXColorCreateWithPattern(checker().get(), 0.5);
  EXPECT_EQ(DXColorGetAlpha(color.get()), 0.5);
  canvas.fill(color.get());
  const uint32_t red = canvas.at(0, 0);
  // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(int(red >> 24), 128, 1);
  EXPECT_NEAR(int((red >> 16) & 0xFF), 128, 1);
  // A shading pattern and a plain colour afterwards.
  canvas.fill(DXColorCreateWithPattern(DXPatternCreateShading({1, 0, 0, 1, 0, 0}).get(), 1).get());
  // Filling with the shading pattern leaves the pixel as the earlier fill made it.
  EXPECT_EQ(canvas.at(0, 0), red);
  // A plain colour replaces the pattern as the fill colour, and opaque green hides the
  // half-transparent red below it.
  DXContextSetRGBFillColor(canvas.c, 0, 1, 0, 1);
  DXContextFillRect(canvas.c, DXRect{{0, 0}, {1, 1}});
  EXPECT_EQ(canvas.at(0, 0), 0xFF00FF00u);
}

TEST(DXPattern, ImagePatternsAndEquality) {
  Canvas source;
  DXContextSetRGBFillColor(source.c, 0, 1, 0, 1);
  DXContextFillRect(source.c, DXRect{{0, 0}, {8, 8}});
  DXContextFlush(source.c);
  Ref<DXImage> image = DXBitmapContextCreateImage(source.c);
  ASSERT_TRUE(image);
  Ref<DXPattern> p = DXPatternCreateWithImage(image.get(), {1, 0, 0, 1, 0, 0}, kDXPatternTilingNoDistortion);
  ASSERT_TRUE(p);
  // The pattern hands back the very image it was given, not a copy.
  EXPECT_EQ(DXPatternGetImage(p.get()), image.get());
  // The cell takes its size from the image, here 8 pixels wide.
  EXPECT_EQ(DXPatternGetBounds(p.get()).size.width, 8);
  Canvas canvas;
  canvas.fill(DXColorCreateWithPattern(p.get(), 1).get());
  EXPECT_EQ(canvas.at(3, 5), 0xFF00FF00u);
  // Two separate colour objects with the same pattern and alpha count as equal; a colour with
  // another pattern does not.
  Ref<DXColor> a = DXColorCreateWithPattern(p.get(), 1), b = DXColorCreateWithPattern(p.get(), 1);
  EXPECT_TRUE(DXColorEqualToColor(a.get(), b.get()));
  EXPECT_FALSE(DXColorEqualToColor(a.get(), DXColorCreateWithPattern(checker().get(), 1).get()));
  EXPECT_FALSE(DXColorCreateWithPattern(nullptr, 1));
}

TEST(DXPattern, WillDeallocateCallbacksRunFirst) {
  // The info pointer leads back to this local object, so the callback must be removed before the
  // test ends, or a later deallocation would write to a dead object.
  struct Seen {
    std::vector<DXPattern*> patterns;
    static void note(DXPattern* p, void* info) { static_cast<Seen*>(info)->patterns.push_back(p); }
  } seen;
  DXPatternAddWillDeallocateCallback(&Seen::note, &seen);
  DXPatternAddWillDeallocateCallback(&Seen::note, &seen);  // once
  // Only the address is kept. After the block the pattern is gone, so raw may be compared but not
  // dereferenced.
  DXPattern* raw = nullptr;
  {
    Ref<DXPattern> p = checker();
    raw = p.get();
  }
  // One removal is enough although the pair was added twice: the end of q below adds no entry.
  DXPatternRemoveWillDeallocateCallback(&Seen::note, &seen);
  { Ref<DXPattern> q = checker(); }
  ASSERT_EQ(seen.patterns.size(), 1u);
  EXPECT_EQ(seen.patterns[0], raw);
}

}  // namespace
