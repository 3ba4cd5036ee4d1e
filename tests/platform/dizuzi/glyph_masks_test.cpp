// Glyphs filled through the kept glyph masks against the same glyphs
// filled by cairo one at a time (the masks turned off), over a table of
// colours, transforms, clips and glyph options; the cases the masks do not
// serve must still be drawn by cairo.
#include <gtest/gtest.h>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/font.h"
#include "platform/dizuzi/glyph_masks.h"

namespace {

constexpr int kW = 220, kH = 64;

using Picture = std::vector<uint32_t>;

Ref<DXFont> dejavu() { return DXFontCreateWithName(MRString::stringWithUTF8String("DejaVuSans").get()); }

struct Run {
  std::vector<uint32_t> glyphs;
  std::vector<DXPoint> at;
};

// The glyphs of the text, set one after another at a fixed pitch; each
// origin gets a different fraction of a pixel, halves among them.
Run run_of(DXFont *font, const char *text, double size, double pitch) {
  Run r;
  static const double fractions[] = {0, 0.25, 0.5, 0.75, 0.125, 0.499, 0.501, 0.9};
  int i = 0;
  for (const char *p = text; *p; ++p, ++i) {
    r.glyphs.push_back(FT_Get_Char_Index(font->face(), FT_ULong(static_cast<unsigned char>(*p))));
    r.at.push_back(DXPoint{i * pitch * size + fractions[i % 8], fractions[(i + 3) % 8]});
  }
  return r;
}

struct Case {
  const char *name;
  double rgba[4] = {0.1, 0.2, 0.3, 1};
  double alpha = 1;
  double size = 14;
  double scale = 1;
  double rotate = 0;
  bool flip = false;          // y down: glyphs upside down
  bool clip = false;          // a clip that cuts glyphs (two boxes)
  bool fractional_clip = false;
  bool background = false;    // drawn over an opaque fill and over earlier text
  bool antialias = true;
  bool smooth = false;
  bool quantize = false;
  bool layer = false;         // inside a transparency layer
  bool shadow = false;
  DXBlendMode blend = kDXBlendModeNormal;
  double pitch = 0.62;        // advance per glyph, in ems
  double left = 4.5;          // the text position's x
  const char *text = "Wavy text, fj\xE9 Tg!";
  bool through_masks = true;  // whether the masks serve the case
};

// Designated in the order of the fields.
const Case kCases[] = {
    {.name = "plain"},
    {.name = "translucent colour and alpha", .rgba = {0.9, 0.37, 0.05, 0.6}, .alpha = 0.7},
    {.name = "white on an opaque background and over text", .rgba = {1, 1, 1, 1}, .background = true},
    {.name = "translucent over text", .rgba = {0.1, 0.2, 0.3, 0.5}, .background = true},
    {.name = "overlapping glyphs", .pitch = 0.3},
    {.name = "scaled by 2", .size = 11, .scale = 2},
    {.name = "clip boxes cutting glyphs", .clip = true},
    {.name = "cut by the edges of the surface", .size = 30, .left = -5.8},
    {.name = "no antialiasing", .antialias = false},
    {.name = "slight hinting and quarter pixels", .smooth = true, .quantize = true},
    {.name = "large size", .size = 40, .text = "Ag"},
    // Cases that cairo draws.
    {.name = "flipped", .flip = true, .through_masks = false},
    {.name = "rotated", .rotate = 0.3, .through_masks = false},
    {.name = "clip off the pixel grid", .fractional_clip = true, .through_masks = false},
    {.name = "transparency layer", .layer = true, .through_masks = false},
    {.name = "shadow", .shadow = true, .through_masks = false},
    {.name = "blend mode", .background = true, .blend = kDXBlendModeMultiply, .through_masks = false},
    {.name = "beyond the kept sizes", .size = 60, .scale = 2.5, .text = "g", .through_masks = false},
};

// The case drawn with or without the masks; one by one draws each glyph
// with a call of its own (so that cairo fills overlapping glyphs one after
// the other too).
Picture draw(const Case &c, DXFont *font, bool masks, bool one_by_one = false) {
  dx::set_glyph_masks_enabled(masks);
  Picture p(size_t(kW) * kH, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef ctx = DXBitmapContextCreate(p.data(), kW, kH, 8, kW * 4, rgb.get(),
                                           kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  EXPECT_TRUE(ctx);
  if (!ctx) return p;
  const Run run = run_of(font, c.text, c.size, c.pitch);
  if (c.background) {
    DXContextSetRGBFillColor(ctx, 0.2, 0.5, 0.3, 1);
    DXContextFillRect(ctx, DXRect{{0, 0}, {kW / 2.0, double(kH)}});
    // Earlier text under the run, a glyph at a time.
    DXContextSetRGBFillColor(ctx, 0.8, 0.1, 0.6, 0.8);
    DXContextSetTextPosition(ctx, 7.5, 22);
    for (size_t i = 0; i < run.glyphs.size(); ++i)
      DXContextShowGlyphsAtPositions(ctx, font, c.size * 1.3, &run.glyphs[i], &run.at[i], 1);
  }
  if (c.clip) {
    const DXRect boxes[2] = {{{0, 0}, {60, 30}}, {{90, 20}, {70, 30}}};
    DXContextClipToRects(ctx, boxes, 2);
  }
  if (c.fractional_clip) DXContextClipToRect(ctx, DXRect{{10.5, 3.25}, {150, 40}});
  if (c.flip) {
    DXContextTranslateCTM(ctx, 0, kH);
    DXContextScaleCTM(ctx, 1, -1);
  }
  if (c.scale != 1) DXContextScaleCTM(ctx, c.scale, c.scale);
  if (c.rotate != 0) DXContextRotateCTM(ctx, c.rotate);
  if (c.layer) DXContextBeginTransparencyLayer(ctx, nullptr);
  if (c.shadow) DXContextSetShadow(ctx, DXSize{2, -2}, 1.5);
  DXContextSetBlendMode(ctx, c.blend);
  DXContextSetShouldAntialias(ctx, c.antialias);
  DXContextSetShouldSmoothFonts(ctx, c.smooth);
  DXContextSetAllowsFontSubpixelQuantization(ctx, c.quantize);
  DXContextSetRGBFillColor(ctx, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
  DXContextSetAlpha(ctx, c.alpha);
  DXContextSetTextPosition(ctx, c.left / c.scale, 18.25 / c.scale);
  if (one_by_one) {
    for (size_t i = 0; i < run.glyphs.size(); ++i)
      DXContextShowGlyphsAtPositions(ctx, font, c.size, &run.glyphs[i], &run.at[i], 1);
  } else {
    DXContextShowGlyphsAtPositions(ctx, font, c.size, run.glyphs.data(), run.at.data(), run.glyphs.size());
  }
  if (c.layer) DXContextEndTransparencyLayer(ctx);
  DXContextFlush(ctx);
  DXContextRelease(ctx);
  dx::set_glyph_masks_enabled(true);
  return p;
}

int worst_difference(const Picture &a, const Picture &b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
  return worst;
}

size_t covered(const Picture &p) {
  return size_t(std::count_if(p.begin(), p.end(), [](uint32_t v) { return v != 0; }));
}

TEST(DXGlyphMasks, DrawTheBitsCairoDraws) {
  Ref<DXFont> font = dejavu();
  ASSERT_TRUE(font);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = dx::glyph_mask_runs_found();
    const Picture ours = draw(c, font.get(), true);
    const bool served = dx::glyph_mask_runs_found() > before + (c.background ? std::string(c.text).size() : 0);
    EXPECT_EQ(served, c.through_masks);
    // Glyphs that overlap are filled one after the other (where cairo
    // finds that the glyphs of a run overlap, it adds their coverage
    // first, so the masks are held against glyphs drawn one by one).
    const Picture cairo = draw(c, font.get(), false, c.through_masks);
    EXPECT_GT(covered(cairo), 100u);
    EXPECT_EQ(worst_difference(ours, cairo), 0);
  }
}

// The colour cairo fills with, for colours on and off the 8-bit grid.
TEST(DXGlyphMasks, FillPixelIsCairos) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t *cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  int wrong = 0;
  for (int i = 0; i <= 40; ++i)
    for (int k = 0; k <= 40; ++k) {
      const double a = k / 40.0, v = i / 40.0 + (i % 3 == 1 ? 1.0 / 510 : 0);
      const double rgba[4] = {v, 1 - v, v * v, a};
      cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
      cairo_paint(cr);
      cairo_surface_flush(s);
      const uint32_t painted = *reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s));
      if (painted != dx::glyph_fill_pixel(rgba)) ++wrong;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  EXPECT_EQ(wrong, 0);
  // Out of range and not-a-number components are clamped.
  const double odd[4] = {2, -1, NAN, 1};
  EXPECT_EQ(dx::glyph_fill_pixel(odd), 0xFFFF0000u);
}

// Glyphs far off the surface, or at origins that are no numbers, draw
// nothing and leave the rest drawn.
TEST(DXGlyphMasks, FarAndNonFiniteOriginsDrawNothing) {
  Ref<DXFont> font = dejavu();
  ASSERT_TRUE(font);
  Picture p(size_t(kW) * kH, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef ctx = DXBitmapContextCreate(p.data(), kW, kH, 8, kW * 4, rgb.get(),
                                           kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  ASSERT_TRUE(ctx);
  DXContextSetAllowsFontSubpixelQuantization(ctx, false);
  const uint32_t g = FT_Get_Char_Index(font->face(), 'W');
  const uint32_t glyphs[5] = {g, g, g, g, g};
  const DXPoint at[5] = {{1e12, 0}, {-3e9, 5}, {NAN, 0}, {0, INFINITY}, {20, 20}};
  DXContextShowGlyphsAtPositions(ctx, font.get(), 14, glyphs, at, 5);
  DXContextRelease(ctx);
  // Only the last glyph shows, near its origin (20, 20 from the bottom).
  size_t inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (p[size_t(y) * kW + size_t(x)]) {
        ++inked;
        EXPECT_LT(std::abs(x - 26), 12) << x << "," << y;
        EXPECT_LT(std::abs(kH - 20 - y), 12) << x << "," << y;
      }
  EXPECT_GT(inked, 20u);
}

// More sizes and colours than the store keeps: those dropped are made
// again, and every run still draws cairo's bits.
TEST(DXGlyphMasks, DroppedFontsAndColoursAreMadeAgain) {
  Ref<DXFont> font = dejavu();
  ASSERT_TRUE(font);
  for (int round = 0; round < 2; ++round)
    for (int size = 8; size < 48; ++size)
      for (int colour = 0; colour < 6; colour += (size % 7 == 0 ? 1 : 3)) {
        const Case c{.name = "size and colour",
                     .rgba = {colour / 5.0, 0.5, 1 - colour / 5.0, 1},
                     .size = double(size),
                     .text = "Ag"};
        SCOPED_TRACE(testing::Message() << size << " " << colour);
        const uint64_t before = dx::glyph_mask_runs_found();
        const Picture ours = draw(c, font.get(), true);
        EXPECT_EQ(dx::glyph_mask_runs_found(), before + 1);
        EXPECT_EQ(worst_difference(ours, draw(c, font.get(), false, true)), 0);
      }
}

// Threads drawing the same font at once, with masks made while others use
// them, draw what one thread draws.
TEST(DXGlyphMasks, ThreadsShareTheMasks) {
  Ref<DXFont> font = dejavu();
  ASSERT_TRUE(font);
  // A size no other case keeps masks for.
  const Case c{.name = "threads", .size = 13.5, .pitch = 0.45, .text = "Quick zephyrs blow, vexing daft Jim"};
  const Picture alone = draw(c, font.get(), false, true);
  std::vector<Picture> drawn(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < drawn.size(); ++i) threads.emplace_back([&, i] { drawn[i] = draw(c, font.get(), true); });
  for (std::thread &t : threads) t.join();
  for (const Picture &p : drawn) EXPECT_EQ(worst_difference(p, alone), 0);
}

}  // namespace
