// The process-wide store of glyph masks: per font face, device size and
// glyph options, each glyph rendered by cairo on first use into an 8-bit
// surface of its own and kept trimmed to its coverage.

#include "platform/dizuzi/glyph_masks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>

namespace dx {

namespace {

// Glyph numbers of faces stop below this (they are 16-bit).
constexpr uint32_t kGlyphLimit = 65536;
// What the masks of all fonts may take together; beyond it the least
// recently used fonts are dropped, and a font that alone needs more draws
// its glyphs not yet kept through cairo.
constexpr size_t kBudgetBytes = size_t(8) << 20;
constexpr size_t kMaxFonts = 32;
constexpr size_t kColoursPerFont = 4;
// Room around a glyph's ink box when it is rendered; coverage that reaches
// it means the box was wrong, and the glyph is not kept.
constexpr int kPad = 4;

std::atomic<bool> g_enabled{true};
std::atomic<uint64_t> g_runs_found{0};

// Glyphs filled with one colour.
struct ColourImages {
  uint32_t pixel = 0;
  uint64_t used = 0;  // when last asked for, on the font's clock
  // Each glyph's mask beside its image, so that a run looks a glyph up
  // once.
  struct Entry {
    const GlyphMask *mask = nullptr;
    const uint32_t *image = nullptr;
  };
  std::vector<Entry> by_glyph;
  std::vector<std::unique_ptr<uint32_t[]>> owned;
  size_t bytes = 0;
};

struct FontMasks {
  GlyphMaskFont font;
  std::vector<const GlyphMask *> by_glyph;
  std::vector<std::unique_ptr<GlyphMask>> owned;
  // The colours most recently drawn with.
  std::vector<std::shared_ptr<ColourImages>> colours;
  uint64_t clock = 0;
  size_t bytes = 0;  // masks and colour images

  explicit FontMasks(const GlyphMaskFont &f) : font(f) { cairo_font_face_reference(font.face); }
  ~FontMasks() { cairo_font_face_destroy(font.face); }
  FontMasks(const FontMasks &) = delete;
  FontMasks &operator=(const FontMasks &) = delete;

  bool matches(const GlyphMaskFont &f) const {
    return f.face == font.face && f.pixels == font.pixels && f.antialias == font.antialias &&
           f.hint_style == font.hint_style;
  }
};

// Most recently used first. The lock guards the list, every font's tables
// and the byte count; masks never change once kept.
std::mutex g_lock;
std::list<std::shared_ptr<FontMasks>> &g_fonts = *new std::list<std::shared_ptr<FontMasks>>;
size_t g_bytes = 0;

void set_glyph_font(cairo_t *cr, const GlyphMaskFont &font) {
  cairo_set_font_face(cr, font.face);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, font.pixels, font.pixels);
  cairo_set_font_matrix(cr, &m);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, font.hint_style);
  cairo_font_options_set_antialias(options, font.antialias);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The glyph drawn by cairo with an opaque source at a whole-pixel origin:
// its coverage is the glyph image cairo composites at that origin. Null
// when cairo fails or the ink box is not to be trusted.
std::unique_ptr<GlyphMask> render_glyph(const GlyphMaskFont &font, uint32_t glyph) {
  cairo_surface_t *probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t *measure = cairo_create(probe);
  set_glyph_font(measure, font);
  cairo_glyph_t g{glyph, 0, 0};
  cairo_text_extents_t e{};
  cairo_glyph_extents(measure, &g, 1, &e);
  const bool measured = cairo_status(measure) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(measure);
  cairo_surface_destroy(probe);
  if (!measured) return nullptr;
  auto mask = std::make_unique<GlyphMask>();
  if (!(e.width > 0) || !(e.height > 0)) return mask;  // no ink
  const double x0 = std::floor(e.x_bearing), y0 = std::floor(e.y_bearing);
  const double x1 = std::ceil(e.x_bearing + e.width), y1 = std::ceil(e.y_bearing + e.height);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x1 - x0 > 4096 ||
      y1 - y0 > 4096)
    return nullptr;
  const int w = int(x1 - x0) + 2 * kPad, h = int(y1 - y0) + 2 * kPad;
  const int ox = kPad - int(x0), oy = kPad - int(y0);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t *cr = cairo_create(surface);
  set_glyph_font(cr, font);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  g.x = ox;
  g.y = oy;
  cairo_show_glyphs(cr, &g, 1);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!drawn || !data) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (data[size_t(y) * size_t(stride) + size_t(x)]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) {
    cairo_surface_destroy(surface);
    return mask;
  }
  if (left == 0 || top == 0 || right == w - 1 || bottom == h - 1) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  mask->left = left - ox;
  mask->top = top - oy;
  mask->width = right - left + 1;
  mask->height = bottom - top + 1;
  mask->stride = (mask->width + 3) & ~3;
  mask->coverage.assign(size_t(mask->stride) * size_t(mask->height), 0);
  mask->spans.resize(size_t(mask->height) * 2);
  for (int y = 0; y < mask->height; ++y) {
    const unsigned char *row = data + size_t(top + y) * size_t(stride) + size_t(left);
    uint8_t *out = mask->coverage.data() + size_t(y) * size_t(mask->stride);
    int begin = mask->width, end = 0;
    for (int x = 0; x < mask->width; ++x) {
      out[x] = row[x];
      if (row[x]) {
        begin = std::min(begin, x);
        end = x + 1;
      }
    }
    if (end == 0) begin = 0;
    mask->spans[size_t(y) * 2] = uint16_t(begin);
    mask->spans[size_t(y) * 2 + 1] = uint16_t(end);
  }
  cairo_surface_destroy(surface);
  return mask;
}

size_t mask_bytes(const GlyphMask &m) {
  return sizeof(GlyphMask) + m.coverage.size() + m.spans.size() * sizeof(uint16_t);
}

// The font's masks, made the most recently used (g_lock held).
std::shared_ptr<FontMasks> font_locked(const GlyphMaskFont &font) {
  for (auto it = g_fonts.begin(); it != g_fonts.end(); ++it)
    if ((*it)->matches(font)) {
      if (it != g_fonts.begin()) g_fonts.splice(g_fonts.begin(), g_fonts, it);
      return g_fonts.front();
    }
  g_fonts.push_front(std::make_shared<FontMasks>(font));
  while (g_fonts.size() > kMaxFonts) {
    g_bytes -= g_fonts.back()->bytes;
    g_fonts.pop_back();
  }
  return g_fonts.front();
}

// The font's images in the colour (g_lock held); the least recently used
// colour makes room for a new one.
std::shared_ptr<ColourImages> colour_locked(FontMasks &masks, uint32_t pixel) {
  ++masks.clock;
  for (const std::shared_ptr<ColourImages> &c : masks.colours)
    if (c->pixel == pixel) {
      c->used = masks.clock;
      return c;
    }
  if (masks.colours.size() >= kColoursPerFont) {
    auto oldest = std::min_element(masks.colours.begin(), masks.colours.end(),
                                   [](const auto &a, const auto &b) { return a->used < b->used; });
    masks.bytes -= (*oldest)->bytes;
    g_bytes -= (*oldest)->bytes;
    masks.colours.erase(oldest);
  }
  auto made = std::make_shared<ColourImages>();
  made->pixel = pixel;
  made->used = masks.clock;
  masks.colours.push_back(made);
  return made;
}

// Drops least recently used fonts other than the first while the masks
// take more than the budget (g_lock held).
void trim_locked() {
  while (g_bytes > kBudgetBytes && g_fonts.size() > 1) {
    g_bytes -= g_fonts.back()->bytes;
    g_fonts.pop_back();
  }
}

}  // namespace

void set_glyph_masks_enabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }
bool glyph_masks_enabled() { return g_enabled.load(std::memory_order_relaxed); }
uint64_t glyph_mask_runs_found() { return g_runs_found.load(std::memory_order_relaxed); }

bool find_glyph_masks(const GlyphMaskFont &font, uint32_t pixel, const uint32_t *glyphs, size_t count,
                      GlyphAt *out, GlyphMaskHold *hold) {
  if (!glyph_masks_enabled() || !font.face || !(font.pixels > 0) || !(font.pixels <= kGlyphMaskMaxPixels))
    return false;
  std::lock_guard<std::mutex> locked(g_lock);
  std::shared_ptr<FontMasks> masks = font_locked(font);
  std::shared_ptr<ColourImages> colour = colour_locked(*masks, pixel);
  auto grow = [&](size_t bytes) {
    masks->bytes += bytes;
    g_bytes += bytes;
    trim_locked();
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t glyph = glyphs[i];
    if (glyph < colour->by_glyph.size()) {
      const ColourImages::Entry &kept = colour->by_glyph[glyph];
      if (kept.image) {
        out[i].mask = kept.mask;
        out[i].image = kept.image;
        continue;
      }
    }
    if (glyph >= kGlyphLimit) return false;
    const size_t table = std::min<size_t>(kGlyphLimit, (glyph | 255) + 1);
    if (glyph >= masks->by_glyph.size()) masks->by_glyph.resize(table);
    if (glyph >= colour->by_glyph.size()) colour->by_glyph.resize(table);
    const GlyphMask *found = masks->by_glyph[glyph];
    if (!found) {
      if (masks->bytes > kBudgetBytes) return false;
      std::unique_ptr<GlyphMask> made = render_glyph(font, glyph);
      if (!made) return false;
      found = made.get();
      masks->by_glyph[glyph] = found;
      masks->owned.push_back(std::move(made));
      grow(mask_bytes(*found));
    }
    if (masks->bytes > kBudgetBytes) return false;
    const size_t pixels = size_t(found->stride) * size_t(found->height);
    auto made = std::make_unique<uint32_t[]>(pixels ? pixels : 1);
    fill_glyph_image(*found, pixel, made.get());
    const uint32_t *image = made.get();
    colour->by_glyph[glyph] = ColourImages::Entry{found, image};
    colour->owned.push_back(std::move(made));
    colour->bytes += pixels * 4;
    grow(pixels * 4);
    out[i].mask = found;
    out[i].image = image;
  }
  hold->font = masks;
  hold->colour = colour;
  g_runs_found.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace dx
