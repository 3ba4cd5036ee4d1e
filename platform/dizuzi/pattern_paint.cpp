// Pattern colours as cairo sources: one cell of the pattern drawn into an
// image surface the size of one step in device pixels, repeated by a
// surface pattern whose matrix places the cells where the pattern's matrix
// puts them in the context's default space.

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/pattern.h"

namespace {

// The largest side of a cell surface, in pixels.
constexpr double kMaxCellPixels = 4096;
// Copies of a cell larger than its step drawn into one surface.
constexpr int kMaxWraps = 8;

// The cell surface: the pattern's cell drawn at kx × ky pixels per unit,
// wrapped into one step, with the alpha applied; null when the pattern has
// nothing to draw or memory runs out.
cairo_surface_t *cell_surface(const DXContext *c, DXPattern *p, double kx, double ky, int w, int h, double alpha) {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  DXContextRef cell =
      DXBitmapContextCreate(cairo_image_surface_get_data(surface), size_t(w), size_t(h), 8,
                            size_t(cairo_image_surface_get_stride(surface)), c->space.get(),
                            kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little);
  if (!cell) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const DXRect b = p->bounds();
  const DXSize step = p->step();
  const double sw = std::fabs(step.width), sh = std::fabs(step.height);
  // Cells that reach past one step wrap into the surface from the left and
  // from below.
  const int wraps_x = sw > 0 ? std::min(kMaxWraps, int(std::ceil(b.size.width / sw))) : 1;
  const int wraps_y = sh > 0 ? std::min(kMaxWraps, int(std::ceil(b.size.height / sh))) : 1;
  for (int j = 0; j < std::max(wraps_y, 1); ++j) {
    for (int i = 0; i < std::max(wraps_x, 1); ++i) {
      DXContextSaveGState(cell);
      DXContextScaleCTM(cell, kx, ky);
      DXContextTranslateCTM(cell, -b.origin.x - i * sw, -b.origin.y - j * sh);
      DXContextClipToRect(cell, b);
      p->drawCell(cell);
      DXContextRestoreGState(cell);
    }
  }
  DXContextFlush(cell);
  DXContextRelease(cell);
  cairo_surface_mark_dirty(surface);
  if (alpha < 1) {
    cairo_t *t = cairo_create(surface);
    cairo_set_operator(t, CAIRO_OPERATOR_DEST_IN);
    cairo_paint_with_alpha(t, alpha);
    cairo_destroy(t);
  }
  return surface;
}

}  // namespace

namespace dx {

void set_paint(const DXContext *c, cairo_t *cr, const double rgba[4], DXPattern *pattern, double alpha) {
  if (!pattern) {
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
    return;
  }
  // Nothing shows unless the pattern has a cell to repeat.
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  const DXRect b = pattern->bounds();
  const DXSize step = pattern->step();
  const double sw = std::fabs(step.width), sh = std::fabs(step.height);
  if (pattern->patternType() != kDXPatternTypeTiling || !(sw > 0) || !(sh > 0) || !(b.size.width > 0) ||
      !(b.size.height > 0))
    return;
  const double a = rgba[3] * alpha;
  if (!(a > 0)) return;
  // Pixels per pattern unit on each axis of the pattern's matrix.
  const DXAffineTransform m = pattern->matrix();
  const double scale_x = std::max(std::hypot(m.a, m.b), 1e-6), scale_y = std::max(std::hypot(m.c, m.d), 1e-6);
  const int w = int(std::clamp(std::ceil(sw * scale_x), 1.0, kMaxCellPixels));
  const int h = int(std::clamp(std::ceil(sh * scale_y), 1.0, kMaxCellPixels));
  const double kx = w / sw, ky = h / sh;
  cairo_surface_t *surface = cell_surface(c, pattern, kx, ky, w, h, std::min(a, 1.0));
  if (!surface) return;

  // User space → device → pattern space → cell pixels.
  cairo_matrix_t pattern_to_default, base = base_matrix(c), pattern_to_device, device_to_pattern, ctm, user_to_pattern,
      cell, user_to_cell;
  cairo_matrix_init(&pattern_to_default, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_matrix_multiply(&pattern_to_device, &pattern_to_default, &base);
  device_to_pattern = pattern_to_device;
  if (cairo_matrix_invert(&device_to_pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_multiply(&user_to_pattern, &ctm, &device_to_pattern);
  // The cell surface's rows run top-down from the top of the step.
  cairo_matrix_init(&cell, kx, 0, 0, -ky, -kx * b.origin.x, h + ky * b.origin.y);
  cairo_matrix_multiply(&user_to_cell, &user_to_pattern, &cell);

  cairo_pattern_t *source = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
  cairo_pattern_set_matrix(source, &user_to_cell);
  cairo_set_source(cr, source);
  cairo_pattern_destroy(source);
}

}  // namespace dx
