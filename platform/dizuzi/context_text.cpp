// Text in drawing contexts: the text position, the font switches of the
// graphics state, and glyphs filled through cairo's FreeType faces, or,
// where the fill is a plain colour over 32-bit pixels at an upright scale,
// through the glyph masks kept for those faces.

#include <cairo-ft.h>

#include <cmath>
#include <vector>

#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/font.h"
#include "platform/dizuzi/glyph_masks.h"

void DXContextSetTextPosition(DXContextRef c, double x, double y) {
  if (c) c->text_position = DXPoint{x, y};
}

DXPoint DXContextGetTextPosition(DXContextRef c) { return c ? c->text_position : DXPoint{0, 0}; }

void DXContextSetShouldSmoothFonts(DXContextRef c, bool should) {
  if (c) c->gs.smooth_fonts = should;
}

bool DXContextGetShouldSmoothFonts(DXContextRef c) { return c && c->gs.smooth_fonts; }

void DXContextSetAllowsFontSubpixelQuantization(DXContextRef c, bool allows) {
  if (c) c->gs.subpixel_quantize_fonts = allows;
}

bool DXContextGetAllowsFontSubpixelQuantization(DXContextRef c) { return c && c->gs.subpixel_quantize_fonts; }

namespace {

void set_font(const DXContext *c, cairo_t *cr, cairo_font_face_t *face, double size) {
  cairo_set_font_face(cr, face);
  // User space has y up; glyph outlines have y down.
  cairo_matrix_t m;
  cairo_matrix_init(&m, size, 0, 0, -size, 0, 0);
  cairo_set_font_matrix(cr, &m);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, c->gs.smooth_fonts ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
  const bool antialias = c->gs.antialias && c->allows_antialias;
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The glyph origin in user space (quantized to quarter pixels across the
// baseline when the context asks for it).
inline DXPoint glyph_origin(const DXContext *c, cairo_t *cr, DXPoint position) {
  double x = c->text_position.x + position.x, y = c->text_position.y + position.y;
  if (c->gs.subpixel_quantize_fonts) {
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x * 4) / 4;
    cairo_device_to_user(cr, &x, &y);
  }
  return DXPoint{x, y};
}

// Whole-pixel origins beyond this are far outside any surface.
constexpr double kFarOrigin = 16777216.0;

// The nearest whole number, halves up, of a value within kFarOrigin.
inline int round_half_up(double v) {
  const double t = v + 0.5;
  const int i = int(t);
  return i - int(double(i) > t);
}

// Fills the glyphs through kept masks, as cairo would fill them: a plain
// colour, source over, onto the 32-bit surface cairo draws on, with a
// transform that keeps glyphs upright at one scale and a clip of whole
// pixels. False when any of that does not hold (nothing is drawn then).
bool show_glyphs_through_masks(DXContext *c, DXFont *font, double size, const uint32_t *glyphs,
                               const DXPoint *positions, size_t count) {
  const DXGraphicsState &gs = c->gs;
  if (!dx::glyph_masks_enabled() || gs.has_shadow || gs.blend != kDXBlendModeNormal || gs.fill_pattern) return false;
  cairo_t *cr = c->cr;
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_t *target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  // User space has y up and glyph outlines y down: an upright glyph needs
  // the y axis flipped at the same scale as x.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || m.yy != -m.xx || !std::isfinite(m.x0) || !std::isfinite(m.y0))
    return false;
  dx::GlyphMaskFont mask_font;
  mask_font.face = font->cairoFace();
  mask_font.pixels = size * m.xx;
  mask_font.antialias = gs.antialias && c->allows_antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE;
  mask_font.hint_style = gs.smooth_fonts ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE;
  if (!mask_font.face || !(mask_font.pixels <= dx::kGlyphMaskMaxPixels)) return false;

  // The clip as boxes of whole pixels within the surface.
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(cr);
  if (list->status != CAIRO_STATUS_SUCCESS) {
    cairo_rectangle_list_destroy(list);
    return false;
  }
  thread_local std::vector<dx::PixelBox> clips;
  clips.clear();
  for (int i = 0; i < list->num_rectangles; ++i) {
    const cairo_rectangle_t &r = list->rectangles[i];
    const double xa = m.xx * r.x + m.x0, xb = m.xx * (r.x + r.width) + m.x0;
    const double ya = m.yy * r.y + m.y0, yb = m.yy * (r.y + r.height) + m.y0;
    dx::PixelBox box;
    box.x0 = int(std::clamp(std::round(std::min(xa, xb)), 0.0, double(width)));
    box.x1 = int(std::clamp(std::round(std::max(xa, xb)), 0.0, double(width)));
    box.y0 = int(std::clamp(std::round(std::min(ya, yb)), 0.0, double(height)));
    box.y1 = int(std::clamp(std::round(std::max(ya, yb)), 0.0, double(height)));
    if (box.x0 < box.x1 && box.y0 < box.y1) clips.push_back(box);
  }
  cairo_rectangle_list_destroy(list);

  double fill[4] = {gs.fill[0], gs.fill[1], gs.fill[2], gs.fill[3] * gs.alpha};
  const uint32_t pixel = dx::glyph_fill_pixel(fill);
  // A clear colour leaves every pixel as it is.
  if (pixel == 0) return true;
  thread_local std::vector<dx::GlyphAt> placed;
  placed.resize(count);
  dx::GlyphAt *at = placed.data();
  dx::GlyphMaskHold hold;
  if (!dx::find_glyph_masks(mask_font, pixel, glyphs, count, at, &hold)) return false;
  size_t n = 0;
  const bool quantize = gs.subpixel_quantize_fonts;
  const DXPoint pen = c->text_position;
  for (size_t i = 0; i < count; ++i) {
    const DXPoint p = quantize ? glyph_origin(c, cr, positions[i])
                               : DXPoint{pen.x + positions[i].x, pen.y + positions[i].y};
    // As cairo maps glyph origins to the surface (its terms in xy and yx
    // are 0 here, or no number when the other coordinate is none, and then
    // the glyph is dropped for that coordinate), rounded halves up.
    const double x = m.xx * p.x + m.x0, y = m.yy * p.y + m.y0;
    if (!(std::fabs(x) < kFarOrigin) || !(std::fabs(y) < kFarOrigin)) continue;
    at[n] = dx::GlyphAt{at[i].mask, at[i].image, round_half_up(x), round_half_up(y)};
    ++n;
  }
  if (clips.empty() || n == 0) return true;
  unsigned char *data = cairo_image_surface_get_data(target);
  if (!data) return true;
  cairo_surface_flush(target);
  dx::GlyphTarget out;
  out.pixels = reinterpret_cast<uint32_t *>(data);
  out.stride = size_t(cairo_image_surface_get_stride(target)) / 4;
  dx::composite_glyph_masks(out, pixel, at, n, clips.data(), clips.size());
  cairo_surface_mark_dirty(target);
  return true;
}

}  // namespace

void DXContextShowGlyphsAtPositions(DXContextRef c, DXFont *font, double size, const uint32_t *glyphs,
                                    const DXPoint *positions, size_t count) {
  if (!c || !font || !glyphs || !positions || count == 0) return;
  if (!std::isfinite(size) || !(size > 0)) return;
  cairo_font_face_t *face = font->cairoFace();
  if (!face) return;
  if (show_glyphs_through_masks(c, font, size, glyphs, positions, count)) return;
  std::vector<cairo_glyph_t> placed(count);
  cairo_t *cr = c->cr;
  for (size_t i = 0; i < count; ++i) {
    const DXPoint p = glyph_origin(c, cr, positions[i]);
    placed[i] = cairo_glyph_t{glyphs[i], p.x, p.y};
  }
  const DXGraphicsState &gs = c->gs;
  if (!gs.has_shadow) {
    cairo_save(cr);
    cairo_set_operator(cr, dx::blend_operator(gs.blend));
    set_font(c, cr, face, size);
    dx::set_paint(c, cr, gs.fill, gs.fill_pattern.get(), gs.alpha);
    cairo_show_glyphs(cr, placed.data(), int(placed.size()));
    cairo_restore(cr);
    return;
  }
  dx::composite(c, [&](cairo_t *t) {
    set_font(c, t, face, size);
    dx::set_paint(c, t, gs.fill, gs.fill_pattern.get(), gs.alpha);
    cairo_show_glyphs(t, placed.data(), int(placed.size()));
  });
}
