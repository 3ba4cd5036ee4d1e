// Text in drawing contexts: the text position, the font switches of the
// graphics state, and glyphs filled through cairo's FreeType faces.

#include <cairo-ft.h>

#include <cmath>
#include <vector>

#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/font.h"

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

}  // namespace

void DXContextShowGlyphsAtPositions(DXContextRef c, DXFont *font, double size, const uint32_t *glyphs,
                                    const DXPoint *positions, size_t count) {
  if (!c || !font || !glyphs || !positions || count == 0) return;
  if (!std::isfinite(size) || !(size > 0)) return;
  cairo_font_face_t *face = font->cairoFace();
  if (!face) return;
  std::vector<cairo_glyph_t> placed(count);
  cairo_t *cr = c->cr;
  for (size_t i = 0; i < count; ++i) {
    double x = c->text_position.x + positions[i].x, y = c->text_position.y + positions[i].y;
    if (c->gs.subpixel_quantize_fonts) {
      cairo_user_to_device(cr, &x, &y);
      x = std::round(x * 4) / 4;
      cairo_device_to_user(cr, &x, &y);
    }
    placed[i] = cairo_glyph_t{glyphs[i], x, y};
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
