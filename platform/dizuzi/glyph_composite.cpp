// Filling glyph masks with a solid colour, source over, on premultiplied
// 32-bit pixels, with the rounding of cairo's image compositor: the colour
// scaled by the coverage, then the destination scaled by what that leaves
// uncovered, each product divided by 255 rounding to nearest, and the sum
// saturated.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/dizuzi/glyph_masks.h"

namespace dx {

namespace {

// x * a / 255 rounded, for the two 8-bit channels in bits 0-7 and 16-23.
inline uint32_t scale_pair(uint32_t x, uint32_t a) {
  uint32_t t = x * a + 0x00800080u;
  t += (t >> 8) & 0x00FF00FFu;
  return (t >> 8) & 0x00FF00FFu;
}

// The sum of two channel pairs, each channel saturated at 255.
inline uint32_t add_pair(uint32_t x, uint32_t y) {
  uint32_t t = x + y;
  t |= 0x01000100u - ((t >> 8) & 0x00010001u);
  return t & 0x00FF00FFu;
}

// The pixel scaled by a / 255.
inline uint32_t scale_pixel(uint32_t p, uint32_t a) {
  return scale_pair(p & 0x00FF00FFu, a) | (scale_pair((p >> 8) & 0x00FF00FFu, a) << 8);
}

// s over d, s premultiplied.
inline uint32_t over(uint32_t s, uint32_t d) {
  const uint32_t uncovered = 255 - (s >> 24);
  const uint32_t rb = add_pair(scale_pair(d & 0x00FF00FFu, uncovered), s & 0x00FF00FFu);
  const uint32_t ag = add_pair(scale_pair((d >> 8) & 0x00FF00FFu, uncovered), (s >> 8) & 0x00FF00FFu);
  return rb | (ag << 8);
}

uint16_t to_short(double v) { return uint16_t(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

// The colour at each coverage, made once per colour and thread.
struct CoverageTable {
  uint32_t pixel = 0;
  bool made = false;
  uint32_t at[256];
};

const uint32_t *coverage_table(uint32_t pixel) {
  thread_local CoverageTable table;
  if (!table.made || table.pixel != pixel) {
    for (uint32_t m = 0; m < 256; ++m) table.at[m] = scale_pixel(pixel, m);
    table.pixel = pixel;
    table.made = true;
  }
  return table.at;
}

inline void fill_row(uint32_t *out, const uint8_t *coverage, int count, const uint32_t *colour_at) {
  for (int x = 0; x < count; ++x) {
    // No coverage gives a clear source, which leaves the pixel as it is.
    const uint32_t s = colour_at[coverage[x]];
    const uint32_t d = out[x];
    // Over a clear pixel the source is the result.
    out[x] = d == 0 ? s : over(s, d);
  }
}

uint32_t load4(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Whether four pixels are all clear.
inline bool clear4(const uint32_t *p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 2, 8);
  return (a | b) == 0;
}

struct Box {
  const GlyphMask *mask;
  const uint32_t *image;
  int gx, gy;  // the mask's first pixel on the target
};

// A glyph inside the clip box, its rows filled four pixels at a time
// (mask rows are padded to whole groups of four, and the padded box lies
// inside the clip): four clear pixels take the glyph's image, others are
// filled through the mask.
void fill_inside(GlyphTarget target, const Box &b, const uint32_t *colour_at) {
  const GlyphMask &m = *b.mask;
  for (int y = 0; y < m.height; ++y) {
    uint32_t *out = target.pixels + size_t(b.gy + y) * target.stride + size_t(b.gx);
    const uint8_t *coverage = m.coverage.data() + size_t(y) * size_t(m.stride);
    const uint32_t *image = b.image + size_t(y) * size_t(m.stride);
    for (int x = 0; x < m.stride; x += 4) {
      if (!load4(coverage + x)) continue;
      if (clear4(out + x))
        std::memcpy(out + x, image + x, 16);
      else
        fill_row(out + x, coverage + x, 4, colour_at);
    }
  }
}

// A glyph cut by the clip boxes, its rows filled within each box.
void fill_clipped(GlyphTarget target, const Box &b, const PixelBox *clips, size_t clip_count,
                  const uint32_t *colour_at) {
  const GlyphMask &m = *b.mask;
  for (size_t k = 0; k < clip_count; ++k) {
    const PixelBox &clip = clips[k];
    const int y0 = std::max(b.gy, clip.y0), y1 = std::min(b.gy + m.height, clip.y1);
    const int cx0 = std::max(b.gx, clip.x0), cx1 = std::min(b.gx + m.width, clip.x1);
    for (int y = y0; y < y1 && cx0 < cx1; ++y) {
      const size_t row = size_t(y - b.gy);
      const int x0 = std::max(cx0, b.gx + int(m.spans[row * 2]));
      const int x1 = std::min(cx1, b.gx + int(m.spans[row * 2 + 1]));
      if (x0 >= x1) continue;
      fill_row(target.pixels + size_t(y) * target.stride + size_t(x0),
               m.coverage.data() + row * size_t(m.stride) + size_t(x0 - b.gx), x1 - x0, colour_at);
    }
  }
}

}  // namespace

void fill_glyph_image(const GlyphMask &mask, uint32_t pixel, uint32_t *out) {
  const uint32_t *colour_at = coverage_table(pixel);
  const size_t n = size_t(mask.stride) * size_t(mask.height);
  for (size_t i = 0; i < n; ++i) out[i] = colour_at[mask.coverage[i]];
}

uint32_t glyph_fill_pixel(const double rgba[4]) {
  const double a = std::clamp(std::isnan(rgba[3]) ? 0.0 : rgba[3], 0.0, 1.0);
  auto channel = [&](double v) {
    const double c = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    return uint32_t(to_short(c * a) >> 8);
  };
  return (uint32_t(to_short(a) >> 8) << 24) | (channel(rgba[0]) << 16) | (channel(rgba[1]) << 8) | channel(rgba[2]);
}

void composite_glyph_masks(GlyphTarget target, uint32_t pixel, const GlyphAt *glyphs, size_t count,
                           const PixelBox *clips, size_t clip_count) {
  if (pixel == 0 || !target.pixels || clip_count == 0) return;
  const uint32_t *colour_at = coverage_table(pixel);
  const PixelBox &first = clips[0];
  for (size_t i = 0; i < count; ++i) {
    const GlyphMask &m = *glyphs[i].mask;
    if (m.width == 0) continue;
    // Origins lie within ±2^24 (the caller drops others), so these sums
    // do not overflow.
    const Box b{&m, glyphs[i].image, glyphs[i].x + m.left, glyphs[i].y + m.top};
    if (clip_count == 1 && b.gx >= first.x0 && b.gy >= first.y0 && b.gx + m.stride <= first.x1 &&
        b.gy + m.height <= first.y1)
      fill_inside(target, b, colour_at);
    else
      fill_clipped(target, b, clips, clip_count, colour_at);
  }
}

}  // namespace dx
