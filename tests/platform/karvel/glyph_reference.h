// The reference drawing of laid-out text: the same shaped glyphs filled by
// FreeType and cairo directly (unhinted outlines, grey antialiasing), on a
// premultiplied ARGB picture, top row first.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/karvel/karvel.h"

namespace glyph_reference {

using Picture = std::vector<uint32_t>;

struct Placed {
  KRFont *font;
  uint32_t glyph;
  double x, y;  // origin, y up from the bottom of the picture
};

// Each glyph filled with the colour (straight components).
inline Picture draw(const std::vector<Placed> &glyphs, int w, int h, const double rgba[4]) {
  Picture p(size_t(w) * size_t(h), 0);
  cairo_surface_t *surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(p.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t *cr = cairo_create(surface);
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  std::vector<FT_Face> faces;
  for (const Placed &g : glyphs) {
    DXFont *file = g.font->graphicsFont();
    FT_Face face = nullptr;
    if (FT_New_Face(library, file->path().c_str(), file->faceIndex(), &face) != 0) continue;
    faces.push_back(face);
    cairo_font_face_t *cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cf);
    cairo_set_font_size(cr, g.font->size());
    cairo_glyph_t cg{g.glyph, g.x, double(h) - g.y};
    cairo_show_glyphs(cr, &cg, 1);
    cairo_set_font_face(cr, nullptr);
    cairo_font_face_destroy(cf);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(library);
  return p;
}

// The line's glyphs placed at the origin (y up).
inline void add_line(std::vector<Placed> *out, const KRLine *line, DXPoint origin) {
  for (const KRPlacedGlyph &g : KRLineCopyPlacedGlyphs(line))
    out->push_back(Placed{g.font, g.glyph, origin.x + g.position.x, origin.y + g.position.y});
}

// The largest difference of one channel over the pictures.
inline int worst_difference(const Picture &a, const Picture &b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
  return worst;
}

inline size_t covered(const Picture &p) {
  return size_t(std::count_if(p.begin(), p.end(), [](uint32_t v) { return (v >> 24) != 0; }));
}

}  // namespace glyph_reference
