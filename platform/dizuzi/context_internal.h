#ifndef HELVIN_PLATFORM_DIZUZI_CONTEXT_INTERNAL_H
#define HELVIN_PLATFORM_DIZUZI_CONTEXT_INTERNAL_H

// The record behind a drawing context: a cairo context on an image
// surface, and the parts of the graphics state that cairo does not keep
// (colours after matching, alpha, blend mode, shadow, interpolation,
// antialiasing), saved and restored beside cairo's own.

#include <cairo.h>

#include <atomic>
#include <functional>
#include <vector>

#include "platform/dizuzi/color_transform.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/pattern.h"

struct DXGraphicsState {
  // Premultiplication is left to cairo: straight components and alpha in
  // the context's space.
  double fill[4] = {0, 0, 0, 1};
  double stroke[4] = {0, 0, 0, 1};
  // Set by pattern colours: the paint is the pattern's cells, at the
  // colour's alpha (fill[3] or stroke[3]).
  Ref<DXPattern> fill_pattern;
  Ref<DXPattern> stroke_pattern;
  double alpha = 1;
  DXBlendMode blend = kDXBlendModeNormal;
  DXInterpolationQuality quality = kDXInterpolationDefault;
  bool antialias = true;
  bool has_shadow = false;
  DXSize shadow_offset{0, 0};
  double shadow_blur = 0;
  double shadow_color[4] = {0, 0, 0, 1.0 / 3.0};
  bool smooth_fonts = true;
  bool subpixel_quantize_fonts = true;
};

class DXContext {
 public:
  std::atomic<int> refcount{1};
  cairo_surface_t *surface = nullptr;  // what cairo draws on
  cairo_t *cr = nullptr;
  Ref<DXColorSpace> space;
  mutable Ref<DXColorTransform> transform;  // into space, made on first use
  // The colour matched last and what it became (colours do not change), so
  // that text setting one colour run after run matches it once.
  Ref<DXColor> matched_color;
  double matched[4] = {0, 0, 0, 1};
  size_t width = 0, height = 0;

  // The bitmap as the caller sees it.
  void *data = nullptr;
  bool owns_data = false;
  size_t bits_per_component = 8, bits_per_pixel = 32, bytes_per_row = 0;
  uint32_t bitmap_info = 0;
  // Layouts cairo cannot draw on directly are drawn on a surface of their
  // own and converted into the caller's memory on flush.
  bool native = true;

  DXGraphicsState gs;
  std::vector<DXGraphicsState> saved;
  // The states of the open transparency layers (one per layer, with the
  // depth of the save stack when it began).
  struct Layer {
    DXGraphicsState outer;
    size_t depth;
    bool with_rect;  // a state was saved for the rectangle's clip
  };
  std::vector<Layer> layers;
  bool allows_antialias = true;
  DXPoint text_position{0, 0};
};

namespace dx {

// Cairo's operator for the blend mode.
cairo_operator_t blend_operator(DXBlendMode mode);
// Converts the colour's components into the context's space (straight
// RGB, or grey spread to RGB); out gets red, green, blue and alpha.
void match_color(const DXContext *c, DXColorSpaceRef space, const double *components, double out[4]);
// Makes the colour (or, when pattern is set, the pattern's cells at
// rgba[3]) at the alpha the source of cr, for cr's current transform.
void set_paint(const DXContext *c, cairo_t *cr, const double rgba[4], DXPattern *pattern, double alpha);
// The base transform: bottom-left origin on the surface's top-down rows.
cairo_matrix_t base_matrix(const DXContext *c);
// Draws through the graphics state: the drawing function paints onto the
// cairo context it is handed (with the context's transform and a source
// already chosen by the caller of the function), then the result is
// composited with the blend mode and, when a shadow is set, over its
// shadow. The caller has applied alpha to its source.
void composite(DXContext *c, const std::function<void(cairo_t *)> &draw);
// Copies the shadow surface into the caller's memory (non-native layouts).
void sync_out(DXContext *c);

}  // namespace dx

#endif
