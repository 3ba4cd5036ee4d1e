// Drawing in contexts: the current path, clipping, fills and strokes,
// images, and the compositing of every drawing with its blend mode and
// shadow.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/dizuzi/image_provider.h"
#include "platform/dizuzi/rect_transform.h"
#include "platform/dizuzi/shading.h"

namespace {

// Three box blurs of the alpha plane, close to a Gaussian of the deviation.
void blur_alpha(std::vector<float> &plane, int w, int h, double sigma) {
  // A deviation this small would still get a radius of 1 from the max below, a visible blur, so
  // the plane is left as it is.
  if (sigma <= 0.05) return;
  const int passes = 3;
  // A box of width b has the variance (b * b - 1) / 12, and the variances of the passes add up,
  // which gives b for the wanted sigma; the radius is (b - 1) / 2, rounded. For sigma 4, b is
  // sqrt(65), about 8.06, so the radius is 4 and the box is 9 pixels wide.
  const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / passes + 1) / 2.0 - 0.5)));
  std::vector<float> line(size_t(std::max(w, h)));
  // Blurs one row or column in place with a running sum, so the cost per pixel doesn't grow with
  // the radius. The values are copied to line first because base is overwritten while later
  // positions still need the originals. Positions past either end count as 0, so alpha fades out
  // at the border of the plane.
  auto run = [&](float *base, int n, ptrdiff_t stride) {
    for (int i = 0; i < n; ++i) line[size_t(i)] = base[i * stride];
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? line[size_t(i)] : 0.0;
    const double scale = 1.0 / (2 * radius + 1);
    for (int i = 0; i < n; ++i) {
      base[i * stride] = float(sum * scale);
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < n) sum += line[size_t(in)];
    }
  };
  for (int pass = 0; pass < passes; ++pass) {
    // Rows are walked with stride 1 and columns with stride w; line is sized for the longer of the
    // two, so both fit.
    for (int y = 0; y < h; ++y) run(plane.data() + size_t(y) * size_t(w), w, 1);
    for (int x = 0; x < w; ++x) run(plane.data() + x, h, w);
  }
}

// Only the alpha is multiplied: the colour components stay as they are, since
// cairo_set_source_rgba takes them unpremultiplied.
void set_source(cairo_t *cr, const double rgba[4], double alpha) {
  cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
}

}  // namespace

namespace dx {

// Runs draw straight on the context or, with a shadow, on a scratch surface that is then used
// twice: its blurred alpha in the shadow colour, and the drawing itself on top. So draw must work
// on whatever cairo context it is handed and set its own path, source and fill rule there, because
// the scratch context starts without them.
void composite(DXContext *c, const std::function<void(cairo_t *)> &draw) {
  cairo_t *cr = c->cr;
  const cairo_operator_t op = blend_operator(c->gs.blend);
  if (!c->gs.has_shadow) {
    cairo_save(cr);
    cairo_set_operator(cr, op);
    draw(cr);
    cairo_restore(cr);
    return;
  }
  // The drawing goes onto a surface of its own with a margin for the
  // shadow's spread; its alpha, blurred and coloured, is the shadow.
  const DXSize off = c->gs.shadow_offset;
  const double blur = c->gs.shadow_blur;
  // Only what can reach the clip is drawn: the clip's box in device
  // pixels, and the same box moved against the offset, both widened by
  // the blur's spread.
  double cx0, cy0, cx1, cy1;
  // With the identity matrix cairo reports the clip in device pixels instead of user space; the
  // restore brings the user transform back for the steps below.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr);
  const double dx = off.width, dy = -off.height;  // base-space offsets point up; rows go down
  // Three box passes of a deviation of blur / 2 reach about 1.5 * blur pixels outwards, which this
  // margin covers.
  const double spread = std::ceil(2 * blur + 2);
  // A shape outside the clip can still throw its shadow into it, hence the box moved back by the
  // offset. With a clip from 0 to 100, dx 10 and blur 4, the spread is 10, x0 is -20 and x1 is
  // 110, so the scratch surface is 130 pixels wide.
  const double x0 = std::floor(std::min(cx0, cx0 - dx) - spread), y0 = std::floor(std::min(cy0, cy0 - dy) - spread);
  const double x1 = std::ceil(std::max(cx1, cx1 - dx) + spread), y1 = std::ceil(std::max(cy1, cy1 - dy) + spread);
  // Written with negated comparisons so that NaN bounds also end here. An empty box, or one wider
  // or higher than 65536 pixels, draws nothing, not even the shape without its shadow.
  if (!(x1 > x0) || !(y1 > y0) || x1 - x0 > 65536 || y1 - y0 > 65536) return;
  const int w = int(x1 - x0), h = int(y1 - y0);
  cairo_surface_t *scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS || cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(scratch);
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t *t = cairo_create(scratch);
  cairo_matrix_t m, shift, both;
  cairo_get_matrix(cr, &m);
  cairo_matrix_init_translate(&shift, -x0, -y0);
  // The user transform applies first and the shift second, so device pixel (x0, y0) lands on pixel
  // (0, 0) of the scratch surface.
  cairo_matrix_multiply(&both, &m, &shift);
  cairo_set_matrix(t, &both);
  // A fresh cairo context has default line settings, so those that strokes depend on are carried
  // over by hand. The operator is left at its default: the blend mode is applied when the scratch
  // surface goes onto the target.
  cairo_set_antialias(t, cairo_get_antialias(cr));
  cairo_set_line_width(t, cairo_get_line_width(cr));
  cairo_set_line_cap(t, cairo_get_line_cap(cr));
  cairo_set_line_join(t, cairo_get_line_join(cr));
  cairo_set_miter_limit(t, cairo_get_miter_limit(cr));
  const int dashes = cairo_get_dash_count(cr);
  if (dashes > 0) {
    std::vector<double> d(static_cast<size_t>(dashes));
    double phase = 0;
    cairo_get_dash(cr, d.data(), &phase);
    cairo_set_dash(t, d.data(), dashes, phase);
  }
  draw(t);
  cairo_destroy(t);
  // cairo may hold back drawing, so the surface must be flushed before its pixels are read
  // directly.
  cairo_surface_flush(scratch);

  const int sstride = cairo_image_surface_get_stride(scratch);
  const uint8_t *spix = cairo_image_surface_get_data(scratch);
  std::vector<float> plane(size_t(w) * size_t(h));
  // Takes the alpha of each pixel, the fourth byte of an ARGB32 pixel in little-endian memory. The
  // values stay in the range 0 to 255 and are rounded back to bytes after the blur.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[size_t(y) * size_t(w) + size_t(x)] = spix[size_t(y) * sstride + size_t(x) * 4 + 3];
  // The blur radius of the graphics state counts as two standard deviations.
  blur_alpha(plane, w, h, blur / 2);
  cairo_surface_flush(mask);
  const int mstride = cairo_image_surface_get_stride(mask);
  uint8_t *mpix = cairo_image_surface_get_data(mask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mpix[size_t(y) * mstride + size_t(x)] =
          uint8_t(std::clamp(std::lround(plane[size_t(y) * size_t(w) + size_t(x)]), 0L, 255L));
  // Tells cairo that the pixels were changed behind its back, so that it doesn't go on using older
  // contents.
  cairo_surface_mark_dirty(mask);

  // The identity matrix lets the surfaces be placed in device pixels. The clip of the context
  // stays in force and trims the shadow and the drawing here, as the scratch surface had no clip
  // of its own.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, op);
  set_source(cr, c->gs.shadow_color, 1);
  // The offset enters only here: the shadow is laid down first, moved by (dx, dy), and the drawing
  // then covers it at its true place.
  cairo_mask_surface(cr, mask, x0 + dx, y0 + dy);
  cairo_set_source_surface(cr, scratch, x0, y0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
  cairo_surface_destroy(scratch);
}

}  // namespace dx

// --- The current path ------------------------------------------------------------

void DXContextBeginPath(DXContextRef c) {
  if (c) cairo_new_path(c->cr);
}
// Non-finite coordinates are ignored: cairo would stop drawing for good.
static bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

void DXContextMoveToPoint(DXContextRef c, double x, double y) {
  if (c && finite(x, y)) cairo_move_to(c->cr, x, y);
}
void DXContextAddLineToPoint(DXContextRef c, double x, double y) {
  if (c && finite(x, y)) cairo_line_to(c->cr, x, y);
}
void DXContextAddQuadCurveToPoint(DXContextRef c, double cpx, double cpy, double x, double y) {
  if (!c || !finite(cpx, cpy) || !finite(x, y)) return;
  double x0 = cpx, y0 = cpy;
  // With no current point the control point stands in as the start, the same point cairo_curve_to
  // would begin from.
  if (cairo_has_current_point(c->cr)) cairo_get_current_point(c->cr, &x0, &y0);
  // cairo has only cubic curves. The same curve as a cubic has its control points two thirds of
  // the way from each end to the quadratic one: from (0, 0) by (3, 3) to (6, 0) gives (2, 2) and
  // (4, 2).
  cairo_curve_to(c->cr, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                 y + 2.0 / 3 * (cpy - y), x, y);
}
void DXContextAddCurveToPoint(DXContextRef c, double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
  if (c && finite(cp1x, cp1y) && finite(cp2x, cp2y) && finite(x, y)) cairo_curve_to(c->cr, cp1x, cp1y, cp2x, cp2y, x, y);
}
void DXContextClosePath(DXContextRef c) {
  if (c) cairo_close_path(c->cr);
}
void DXContextAddRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  const DXRect r = DXRectStandardize(rect);
  if (!finite(r.origin.x, r.origin.y) || !finite(r.size.width, r.size.height)) return;
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void DXContextAddRects(DXContextRef c, const DXRect *rects, size_t count) {
  // A null array adds nothing, and a rectangle with non-finite values is skipped without stopping
  // the ones after it.
  for (size_t i = 0; rects && i < count; ++i) DXContextAddRect(c, rects[i]);
}
void DXContextAddEllipseInRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  Ref<DXPath> path = DXPathCreateWithEllipseInRect(rect, nullptr);
  DXContextAddPath(c, path.get());
}
void DXContextAddArc(DXContextRef c, double x, double y, double radius, double start, double end, bool clockwise) {
  if (!c || !finite(x, y) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end)) return;
  // In a y-up space increasing angles turn counter-clockwise, which is
  // cairo's positive direction in its own (y-down) terms.
  if (clockwise) {
    // fabs makes a negative radius draw the same arc as the positive one.
    cairo_arc_negative(c->cr, x, y, std::fabs(radius), start, end);
  } else {
    cairo_arc(c->cr, x, y, std::fabs(radius), start, end);
  }
}
// Replays the elements through the functions above, so each point goes through the current
// transform and the check for finite values. An element with a bad point is left out and the rest
// still follow.
void DXContextAddPath(DXContextRef c, DXPathRef path) {
  if (!c || !path) return;
  for (const DXPath::Element &e : path->elements()) {
    switch (e.type) {
      case kDXPathElementMoveToPoint:
        DXContextMoveToPoint(c, e.points[0].x, e.points[0].y);
        break;
      case kDXPathElementAddLineToPoint:
        DXContextAddLineToPoint(c, e.points[0].x, e.points[0].y);
        break;
      case kDXPathElementAddQuadCurveToPoint:
        DXContextAddQuadCurveToPoint(c, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
        break;
      case kDXPathElementAddCurveToPoint:
        DXContextAddCurveToPoint(c, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                                 e.points[2].y);
        break;
      case kDXPathElementCloseSubpath:
        cairo_close_path(c->cr);
        break;
    }
  }
}
bool DXContextIsPathEmpty(DXContextRef c) {
  if (!c) return true;
  // cairo can only tell whether there is a current point, so the path itself is copied and its
  // length looked at.
  cairo_path_t *path = cairo_copy_path(c->cr);
  const bool empty = path->num_data == 0;
  cairo_path_destroy(path);
  return empty;
}
// Returns (0, 0) when there is no current point, which looks the same as a current point at the
// origin.
DXPoint DXContextGetPathCurrentPoint(DXContextRef c) {
  double x = 0, y = 0;
  if (c && cairo_has_current_point(c->cr)) cairo_get_current_point(c->cr, &x, &y);
  return DXPoint{x, y};
}
DXRect DXContextGetPathBoundingBox(DXContextRef c) {
  // cairo reports all zeros for an empty path, which would read as a real box at the origin, so
  // that case is answered first.
  if (!c || DXContextIsPathEmpty(c)) return DXRectNull;
  double x0, y0, x1, y1;
  cairo_path_extents(c->cr, &x0, &y0, &x1, &y1);
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}
// Quadratic curves come back as cubics, since that is how they were added. A null context gives an
// empty path, not a null one.
Ref<DXPath> DXContextCopyPath(DXContextRef c) {
  Ref<DXPath> result = DXPathCreateMutable();
  if (c) {
    cairo_path_t *path = cairo_copy_path(c->cr);
    // header.length counts the header and its points, so it is the step to the next element: 2 for
    // a move or line, 4 for a curve, 1 for a close. The points begin at d[1].
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t *d = &path->data[i];
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
          DXPathMoveToPoint(result.get(), nullptr, d[1].point.x, d[1].point.y);
          break;
        case CAIRO_PATH_LINE_TO:
          DXPathAddLineToPoint(result.get(), nullptr, d[1].point.x, d[1].point.y);
          break;
        case CAIRO_PATH_CURVE_TO:
          DXPathAddCurveToPoint(result.get(), nullptr, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y,
                                d[3].point.x, d[3].point.y);
          break;
        case CAIRO_PATH_CLOSE_PATH:
          DXPathCloseSubpath(result.get());
          break;
      }
    }
    cairo_path_destroy(path);
  }
  // The path has to be mutable while the calls above build it and is frozen just before it is
  // handed out.
  result->mutable_ = false;
  return result;
}

// --- Clipping --------------------------------------------------------------------------

void DXContextClip(DXContextRef c) {
  if (!c) return;
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(c->cr);
}
// Puts the earlier fill rule back, so that the even-odd rule doesn't leak into later work on the
// context.
void DXContextEOClip(DXContextRef c) {
  if (!c) return;
  const cairo_fill_rule_t previous = cairo_get_fill_rule(c->cr);
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(c->cr);
  cairo_set_fill_rule(c->cr, previous);
}
// Drops any path under construction first, or it would become part of the clip. If the rectangle
// is refused as non-finite, the path is empty and the clip becomes empty too.
void DXContextClipToRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddRect(c, rect);
  DXContextClip(c);
}
// The rectangles form one path under the winding rule, so the clip is their union and overlaps
// stay inside it. No rectangles, or a null array, leave an empty clip.
void DXContextClipToRects(DXContextRef c, const DXRect *rects, size_t count) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddRects(c, rects, count);
  DXContextClip(c);
}
DXRect DXContextGetClipBoundingBox(DXContextRef c) {
  if (!c) return DXRectNull;
  double x0, y0, x1, y1;
  // Under a rotated transform this is the box around the clip in user space, which can be larger
  // than the clip itself.
  cairo_clip_extents(c->cr, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return DXRectNull;
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

DXRect DXContextGetDeviceClipBoundingBox(DXContextRef c) {
  if (!c) return DXRectNull;
  // The clip's extents in cairo's device space (rows from the top), turned
  // into the base space (rows from the bottom).
  cairo_save(c->cr);
  cairo_identity_matrix(c->cr);
  double x0, y0, x1, y1;
  cairo_clip_extents(c->cr, &x0, &y0, &x1, &y1);
  cairo_restore(c->cr);
  if (x1 <= x0 || y1 <= y0) return DXRectNull;
  const double h = static_cast<double>(c->height);
  // The lower edge in the base space is the last row counted from the top: with a height of 100,
  // rows 10 to 30 become y 70 and height 20.
  return DXRect{{x0, h - y1}, {x1 - x0, y1 - y0}};
}

// --- Fills and strokes --------------------------------------------------------------------

namespace {

// Shared end of the path, rectangle and ellipse drawing. It paints the current path with the
// state's paints and leaves the path empty on both routes. With fill and stroke together the fill
// comes first, so the stroke lies over its edge.
void fill_or_stroke(DXContextRef c, bool fill, bool eo, bool stroke) {
  const DXGraphicsState &state = c->gs;
  if (!state.has_shadow) {
    // Straight onto the surface with the path where it is.
    cairo_t *cr = c->cr;
    cairo_save(cr);
    cairo_set_operator(cr, dx::blend_operator(state.blend));
    if (fill) {
      cairo_set_fill_rule(cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      dx::set_paint(c, cr, state.fill, state.fill_pattern.get(), state.alpha);
      if (stroke) {
        // A plain cairo_fill would consume the path before the stroke below could use it.
        cairo_fill_preserve(cr);
      } else {
        cairo_fill(cr);
      }
    }
    if (stroke) {
      dx::set_paint(c, cr, state.stroke, state.stroke_pattern.get(), state.alpha);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    // The path is not part of cairo's saved state: drawing consumed it.
    cairo_new_path(cr);
    return;
  }
  // The path is copied because composite draws on another cairo context with a path of its own.
  // The copy is in user space and the scratch context has the same user transform, so it lands in
  // the same place. It must be taken before the path is cleared.
  cairo_path_t *path = cairo_copy_path(c->cr);
  cairo_new_path(c->cr);
  if (path->num_data > 0) {
    const DXGraphicsState &gs = c->gs;
    // Fill and stroke happen inside one call, so they cast a single shared shadow and the stroke
    // throws none onto the fill.
    dx::composite(c, [&](cairo_t *t) {
      if (fill) {
        cairo_new_path(t);
        cairo_append_path(t, path);
        cairo_set_fill_rule(t, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        dx::set_paint(c, t, gs.fill, gs.fill_pattern.get(), gs.alpha);
        cairo_fill(t);
      }
      if (stroke) {
        cairo_new_path(t);
        cairo_append_path(t, path);
        dx::set_paint(c, t, gs.stroke, gs.stroke_pattern.get(), gs.alpha);
        cairo_stroke(t);
      }
    });
  }
  cairo_path_destroy(path);
}

}  // namespace

void DXContextFillPath(DXContextRef c) {
  if (c) fill_or_stroke(c, true, false, false);
}
void DXContextEOFillPath(DXContextRef c) {
  if (c) fill_or_stroke(c, true, true, false);
}
void DXContextStrokePath(DXContextRef c) {
  if (c) fill_or_stroke(c, false, false, true);
}
void DXContextDrawPath(DXContextRef c, DXPathDrawingMode mode) {
  if (!c) return;
  // A mode outside the enum draws nothing and, unlike the others, leaves the current path in
  // place.
  switch (mode) {
    case kDXPathFill: fill_or_stroke(c, true, false, false); break;
    case kDXPathEOFill: fill_or_stroke(c, true, true, false); break;
    case kDXPathStroke: fill_or_stroke(c, false, false, true); break;
    case kDXPathFillStroke: fill_or_stroke(c, true, false, true); break;
    case kDXPathEOFillStroke: fill_or_stroke(c, true, true, true); break;
  }
}
void DXContextFillRect(DXContextRef c, DXRect rect) { DXContextFillRects(c, &rect, 1); }
// Fills the rectangles as one path, so an overlap is painted once: two at alpha 0.5 give 0.5 where
// they meet, not 0.75. They also cast one shadow. Any path under construction is lost.
void DXContextFillRects(DXContextRef c, const DXRect *rects, size_t count) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddRects(c, rects, count);
  fill_or_stroke(c, true, false, false);
}
void DXContextStrokeRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddRect(c, rect);
  fill_or_stroke(c, false, false, true);
}
void DXContextStrokeRectWithWidth(DXContextRef c, DXRect rect, double width) {
  if (!c) return;
  // Strokes take their width from cairo's own state, so this save and restore confine the new
  // width there to the one stroke.
  cairo_save(c->cr);
  DXContextSetLineWidth(c, width);
  DXContextStrokeRect(c, rect);
  cairo_restore(c->cr);
}
// Goes to cairo directly and not through composite, so alpha, blend mode and shadow have no
// effect. The clip still applies, and the current path is replaced and consumed.
void DXContextClearRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  cairo_save(c->cr);
  cairo_new_path(c->cr);
  DXContextAddRect(c, rect);
  cairo_set_operator(c->cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(c->cr);
  cairo_restore(c->cr);
}
// The new path keeps a path begun earlier out of the fill, and out of the stroke in the function
// below.
void DXContextFillEllipseInRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddEllipseInRect(c, rect);
  fill_or_stroke(c, true, false, false);
}
void DXContextStrokeEllipseInRect(DXContextRef c, DXRect rect) {
  if (!c) return;
  cairo_new_path(c->cr);
  DXContextAddEllipseInRect(c, rect);
  fill_or_stroke(c, false, false, true);
}

// --- Images ----------------------------------------------------------------------------------

namespace {

cairo_filter_t image_filter(const DXContext *c, DXImageRef image) {
  const DXInterpolationQuality q = c->gs.quality;
  // Comes before the quality levels, so an image that asks not to be interpolated stays unsmoothed
  // even at high quality. Default, low and medium all end up bilinear.
  if (q == kDXInterpolationNone || !image->shouldInterpolate()) return CAIRO_FILTER_NEAREST;
  if (q == kDXInterpolationHigh) return CAIRO_FILTER_GOOD;
  return CAIRO_FILTER_BILINEAR;
}

// Paints source, the part of an image of sw x sh pixels whose top-left
// pixel is (u0, v0) of the image (rows from the top), with the image scaled
// into r (user space, y up) and clipped to it. A mask paints the fill
// colour through its coverage.
void paint_pixels(DXContextRef c, DXRect r, cairo_surface_t *source, double sw, double sh, double u0, double v0,
                  cairo_filter_t filter, bool is_mask) {
  const DXGraphicsState &gs = c->gs;
  dx::composite(c, [&](cairo_t *t) {
    cairo_save(t);
    cairo_new_path(t);
    cairo_rectangle(t, r.origin.x, r.origin.y, r.size.width, r.size.height);
    // The clip is what bounds the image: the paint below covers everything, and the padded pattern
    // has no edge of its own.
    cairo_clip(t);
    // The image's top row goes to the top of the rectangle (y up).
    cairo_translate(t, r.origin.x, r.origin.y + r.size.height);
    // Maps image pixels to user space with y turned over. An image of 200 x 100 in a rectangle at
    // (10, 20) of size 100 x 50 gets the scales 0.5 and -0.5, so pixel (0, 0) falls on (10, 70)
    // and (200, 100) on (110, 20).
    cairo_scale(t, r.size.width / sw, -r.size.height / sh);
    // Moves the part to its place within the whole image; for a complete image both values are 0.
    cairo_translate(t, u0, v0);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(source);
    // Repeats the border pixels outwards. Otherwise a smoothing filter would mix in transparency
    // and fade the image's edges.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter);
    if (is_mask) {
      dx::set_paint(c, t, gs.fill, gs.fill_pattern.get(), gs.alpha);
      cairo_mask(t, pattern);
    } else {
      cairo_set_source(t, pattern);
      cairo_paint_with_alpha(t, gs.alpha);
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(t);
  });
}

// An image whose pixels come from a provider: the provider is asked for the
// part of the image inside the device clip, at the size the image is drawn
// at in device pixels, and that part is drawn.
void draw_provider_image(DXContextRef c, DXRect r, DXImageRef image) {
  DXImageProvider *provider = image->imageProvider();
  const DXAffineTransform m = DXContextGetCTM(c);
  const DXRect surface = {{0, 0}, {double(c->width), double(c->height)}};
  // Keeps the request within the bitmap, whatever the extent of the clip.
  const DXRect clip = DXRectIntersection(DXContextGetDeviceClipBoundingBox(c), surface);
  const DXRect device = DXRectIntegral(DXRectIntersection(DXRectApplyAffineTransform(r, m), clip));
  if (DXRectIsEmpty(device)) return;
  // hypot gives the length in pixels of one user unit along each axis, so rotation doesn't disturb
  // it: a width of 100 under a scale of 2 gives 200, turned by 90 degrees or not.
  const double sw = std::round(r.size.width * std::hypot(m.a, m.b));
  const double sh = std::round(r.size.height * std::hypot(m.c, m.d));
  if (!(sw >= 1 && sh >= 1 && sw <= 1073741824.0 && sh <= 1073741824.0)) return;
  // The device rectangle's corners in the scaled image, measured from its
  // top-left corner.
  const DXAffineTransform inverse = DXAffineTransformInvert(m);
  // The bounds start inside out, so the first corners replace them. All four corners are needed
  // because under a rotation any of them can be the outermost.
  double u0 = sw, v0 = sh, u1 = 0, v1 = 0;
  for (int corner = 0; corner < 4; corner++) {
    const DXPoint q = {device.origin.x + ((corner & 1) ? device.size.width : 0),
                       device.origin.y + ((corner & 2) ? device.size.height : 0)};
    const DXPoint p = DXPointApplyAffineTransform(q, inverse);
    // u runs from the left edge and v from the top, against y: with the origin at y 0, a height of
    // 50 and sh 100, the point y 40 gives v 20.
    const double u = (p.x - r.origin.x) * sw / r.size.width, v = (r.origin.y + r.size.height - p.y) * sh / r.size.height;
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  }
  // One pixel more on each side leaves the filter what it reads at edges.
  u0 = std::max(0.0, std::floor(u0) - 1);
  v0 = std::max(0.0, std::floor(v0) - 1);
  // Rounding outwards keeps the bounds whole, so the casts to integers below lose nothing: 10.4 to
  // 20.2 becomes 9 to 22, 13 pixels wide.
  u1 = std::min(sw, std::ceil(u1) + 1);
  v1 = std::min(sh, std::ceil(v1) + 1);
  if (!(u1 > u0 && v1 > v0)) return;
  const DXRect request = {{u0, v0}, {u1 - u0, v1 - v0}};
  // The set belongs to this function from here on and is released on the failed surface as well as
  // after the copy.
  DXImageBlockSetRef set = provider->copyImageBlockSet(request, DXSize{sw, sh});
  if (set == nullptr) return;
  const int w = int(request.size.width), h = int(request.size.height);
  cairo_surface_t *source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    DXImageBlockSetRelease(set);
    return;
  }
  cairo_surface_flush(source);
  const bool ok = DXImageBlockSetCopyPremultipliedBGRA(set, provider, c->space.get(), int64_t(u0), int64_t(v0),
                                                       size_t(w), size_t(h), cairo_image_surface_get_data(source),
                                                       size_t(cairo_image_surface_get_stride(source)));
  DXImageBlockSetRelease(set);
  cairo_surface_mark_dirty(source);
  // The size passed is the scaled one the provider was asked for, not the image's own, because u0
  // and v0 are measured in it.
  if (ok) paint_pixels(c, r, source, sw, sh, u0, v0, image_filter(c, image), false);
  cairo_surface_destroy(source);
}

}  // namespace

void DXContextDrawImage(DXContextRef c, DXRect rect, DXImageRef image) {
  if (!c || !image) return;
  const DXRect r = DXRectStandardize(rect);
  // The negated comparisons also turn away NaN sizes, and the division by the size when painting
  // needs both above 0.
  if (!(r.size.width > 0) || !(r.size.height > 0) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height))
    return;
  if (image->imageProvider() != nullptr) {
    draw_provider_image(c, r, image);
    return;
  }
  const size_t w = image->width();
  const size_t h = image->height();
  // cairo takes sizes as int, so a larger value would be cut by the cast below.
  if (w > INT32_MAX || h > INT32_MAX) return;
  cairo_surface_t *source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return;
  }
  cairo_surface_flush(source);
  const bool ok = DXImageCopyPremultipliedBGRA(image, c->space.get(), cairo_image_surface_get_data(source),
                                               size_t(cairo_image_surface_get_stride(source)));
  cairo_surface_mark_dirty(source);
  // When the pixels can't be produced nothing is painted, but the surface is still destroyed.
  if (ok) paint_pixels(c, r, source, double(w), double(h), 0, 0, image_filter(c, image), image->isMask());
  cairo_surface_destroy(source);
}

// --- Shadings ------------------------------------------------------------------------------

MR_DEFINE_CLASS(DXShading, MRObject)

namespace {

// One renderer for the whole process, shared by every context; atomic because it may be set while
// another thread draws.
std::atomic<DXShadingRizodRenderer> g_shading_renderer{nullptr};

}  // namespace

void DXShadingSetRizodRenderer(DXShadingRizodRenderer renderer) { g_shading_renderer.store(renderer); }

Ref<DXShading> DXShadingCreateWithRizod(void *, void *, const DXRect *extent, MRObject *image,
                                        const MRDictionary *options) {
  // Without an extent or an image the result is null. The extent is copied and the image is held
  // by a reference, so the shading doesn't depend on the caller's pointer to either staying valid.
  if (extent == nullptr || image == nullptr) return Ref<DXShading>();
  Ref<DXShading> shading = MRMake<DXShading>();
  shading->extent_ = *extent;
  shading->image_ = Ref<MRObject>(image);
  if (options != nullptr) shading->options_ = MRDictionary::dictionaryWithDictionary(options);
  return shading;
}

void DXContextDrawShading(DXContextRef c, DXShading *shading) {
  // Loaded once, so the pointer tested for null is the one called later, even if it is replaced
  // meanwhile.
  const DXShadingRizodRenderer renderer = g_shading_renderer.load();
  if (!c || !shading || !renderer) return;
  const DXAffineTransform m = DXContextGetCTM(c);
  const DXRect surface = {{0, 0}, {double(c->width), double(c->height)}};
  const DXRect clip = DXRectIntersection(DXContextGetDeviceClipBoundingBox(c), surface);
  const DXRect device = DXRectIntegral(DXRectIntersection(DXRectApplyAffineTransform(shading->extent(), m), clip));
  // The size is cast to int for the surface next, so empty and infinite boxes have to stop here.
  if (DXRectIsEmpty(device) || DXRectIsInfinite(device)) return;
  const int w = int(device.size.width), h = int(device.size.height);
  cairo_surface_t *source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return;
  }
  cairo_surface_flush(source);
  // The renderer gets the user transform and the box in base space and writes the final pixels
  // itself, so the shading is made at device resolution and only for the visible part.
  const bool ok = renderer(shading->image(), shading->options(), m, device, cairo_image_surface_get_data(source),
                           size_t(cairo_image_surface_get_stride(source)));
  cairo_surface_mark_dirty(source);
  if (ok) {
    // On whole device pixels, the base transform for the paint.
    cairo_save(c->cr);
    // device is already in base space, so painting it under the user transform would apply that
    // transform twice. Here image and rectangle have the same size, the scale is 1, and the
    // nearest filter copies pixel for pixel.
    const cairo_matrix_t base = dx::base_matrix(c);
    cairo_set_matrix(c->cr, &base);
    paint_pixels(c, device, source, device.size.width, device.size.height, 0, 0, CAIRO_FILTER_NEAREST, false);
    cairo_restore(c->cr);
  }
  cairo_surface_destroy(source);
}
