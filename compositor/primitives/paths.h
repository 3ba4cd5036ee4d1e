#ifndef HELVIN_COMPOSITOR_PRIMITIVES_PATHS_H
#define HELVIN_COMPOSITOR_PRIMITIVES_PATHS_H

// Paths and shape layers. A path is drawn in the Gstate's colour either by
// the run rasteriser (exact area coverage per pixel, runs of equal
// coverage sent as horizontal lines; used when the back end scissors and
// no clip planes apply) or through an 8-bit coverage mask from the
// toolkit's scan converter drawn as a texture. A pattern fill draws the
// path's coverage into a surface and the pattern over it (source-in).

#include <cstdint>

#include "compositor/context/vertex.h"
#include "helvin/DXGeometry.h"
#include "toolkit/bounds.h"

namespace LV::Render {
class Path;
class Pattern;
class ShapeLayer;
}  // namespace LV::Render

namespace LV::OGL {

class Context;
struct Gstate;
struct Layer;

enum FillRule : uint8_t { kFillNonZero = 0, kFillEvenOdd = 1 };

bool shape_fill_drawn(LV::Render::ShapeLayer const &shape);
bool shape_stroke_drawn(LV::Render::ShapeLayer const &shape);

// The fill, then the stroke (its outline under the non-zero rule).
void render_shape(Context &c, Layer const *layer, LV::Render::ShapeLayer *shape);
// One path in a colour (red in the top byte) or a pattern; bounds are the
// path's layer-space bounds.
void render_path(Context &c, Layer const *layer, LV::Render::Path *path, FillRule rule,
                 DXRect const &bounds, uint32_t color, LV::Render::Pattern *pattern);
// Rasterises the path under g in the pending colour, within device_bounds.
// Paths with points that are not finite draw nothing.
void fill_path(Context &c, LV::Render::Path const *path, FillRule rule, Gstate const &g,
               LV::Bounds const &device_bounds);

// The batch of line vertices the run rasteriser draws with: runs of one
// row, coloured from a table of the pending colour at 256 coverages.
class Lines {
 public:
  static constexpr unsigned kCapacity = 1024;
  explicit Lines(Context &c);
  // The run x..x_end - 1 of row y at coverage index k (0 draws nothing).
  void run(int x, int x_end, int y, unsigned k);
  // Draws what is pending.
  void flush();
  uint32_t color(unsigned k) const { return table_[k]; }

 private:
  Context &c_;
  uint32_t table_[256];
  unsigned count_ = 0;
  LineVertex v_[kCapacity];
};

}  // namespace LV::OGL

#endif
