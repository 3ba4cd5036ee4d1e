#ifndef HELVIN_PLATFORM_DIZUZI_GLYPH_MASKS_H
#define HELVIN_PLATFORM_DIZUZI_GLYPH_MASKS_H

// Glyph masks of our own: each glyph of a cairo font face at a size in
// device pixels is rendered once by cairo into a coverage mask and kept for
// the process, and runs of glyphs are filled with a solid colour through
// these masks straight into premultiplied 32-bit pixels. The fill gives the
// bits cairo's image compositor gives: each glyph on its own, source over,
// at its origin rounded to whole pixels (halves up).

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dx {

// The coverage of one glyph: height rows of width bytes, the first column
// and row left and top pixels from the rounded glyph origin. Rows lie
// stride bytes apart, stride a multiple of 4 (the bytes past width are 0),
// so that rows can be read four bytes at a time.
struct GlyphMask {
  int left = 0, top = 0, width = 0, height = 0, stride = 0;
  // Per row, the first column with coverage and the column after the last
  // (equal when the row has none).
  std::vector<uint16_t> spans;
  std::vector<uint8_t> coverage;
};

// What the masks of a face depend on.
struct GlyphMaskFont {
  cairo_font_face_t *face = nullptr;
  double pixels = 0;  // the em in device pixels
  cairo_antialias_t antialias = CAIRO_ANTIALIAS_GRAY;
  cairo_hint_style_t hint_style = CAIRO_HINT_STYLE_NONE;
};

// Keeps the masks and colour images handed out alive.
struct GlyphMaskHold {
  std::shared_ptr<const void> font, colour;
};

// Sizes in device pixels up to this one have masks kept.
constexpr double kGlyphMaskMaxPixels = 128;

// Turns drawing through glyph masks on or off for the process (on by
// default), so that tests and benchmarks can compare with cairo's drawing.
void set_glyph_masks_enabled(bool enabled);
bool glyph_masks_enabled();
// How many runs of glyphs found their masks so far (for tests).
uint64_t glyph_mask_runs_found();

// Pixels of a premultiplied 32-bit surface, alpha in the top byte.
struct GlyphTarget {
  uint32_t *pixels = nullptr;
  size_t stride = 0;  // in pixels
};
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)
};
struct GlyphAt {
  const GlyphMask *mask;
  const uint32_t *image;  // the mask filled with the pixel, over clear pixels
  int x, y;               // the rounded origin
};

// The masks of count glyphs of the font, and images of the glyphs filled
// with the pixel (premultiplied, over clear pixels, rows as the mask's),
// into the mask and image of out[0 … count - 1], rendering and filling the
// glyphs not yet kept. False when the masks are not kept for this font or
// size, a glyph number is beyond the range of faces, or the cache cannot
// hold them: the caller then draws through cairo.
bool find_glyph_masks(const GlyphMaskFont &font, uint32_t pixel, const uint32_t *glyphs, size_t count, GlyphAt *out,
                      GlyphMaskHold *hold);

// The premultiplied pixel cairo fills with for the colour (straight red,
// green, blue and alpha, each clamped to [0, 1]).
uint32_t glyph_fill_pixel(const double rgba[4]);
// The mask filled with the pixel over clear pixels (stride × height).
void fill_glyph_image(const GlyphMask &mask, uint32_t pixel, uint32_t *out);
// Fills each glyph with the pixel, source over, inside the clip boxes
// (which lie inside the target and do not overlap), one glyph after the
// other.
void composite_glyph_masks(GlyphTarget target, uint32_t pixel, const GlyphAt *glyphs, size_t count,
                           const PixelBox *clips, size_t clip_count);

}  // namespace dx

#endif
