// Path drawing: the run rasteriser, the coverage-mask path, patterned
// fills through a surface, and shape layers.

#include "compositor/primitives/paths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/combine.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVPointRect.h"
#include "platform/dizuzi/geometry.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/layer.h"
#include "render/layers/shape_layer.h"
#include "render/objects/path.h"
#include "render/objects/pattern.h"
#include "toolkit/heap.h"
#include "toolkit/radix_sort.h"
#include "toolkit/scan_converter.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Turns shape paths into pixel coverage and draws it in the pending colour or under a pattern.
// render_shape calls render_path for the fill and then the stroke; render_path sets the pending
// colour and blending and calls fill_path, which maps the points to device space and feeds them to
// a scan-converter path. From there rasterise_runs sweeps the edges row by row into a Lines batch,
// or draw_mask renders one A8 image. The pending colour must be set before fill_path, since both
// routes read it. Scratch memory comes from a heap that fill_path creates and frees.
constexpr uint8_t kBlendSourceIn = 3;

// Every byte scaled by (f + 1) / 256, two channels at a time.
uint32_t scale_bytes(uint32_t c, uint32_t f) {
  // Each product is at most 255 * 256, so it stays inside its 16-bit lane and cannot spill into
  // the neighbour. With f = 255 bytes are unchanged; with f = 127 a byte of 128 becomes 64.
  uint32_t const even = ((c & 0x00ff00ffu) * (f + 1) >> 8) & 0x00ff00ffu;
  uint32_t const odd = (((c >> 8) & 0x00ff00ffu) * (f + 1) >> 8) & 0x00ff00ffu;
  return even | odd << 8;
}

// An order-preserving key of a float.
uint32_t float_key(float f) {
  uint32_t const u = std::bit_cast<uint32_t>(f);
  // Negative floats grow in magnitude as their bits grow, so all bits are inverted; the others
  // only get the top bit, which puts them above. So -2 gives 0x3fffffff, -1 gives 0x407fffff and 1
  // gives 0xbf800000.
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

// One edge meeting the current row.
struct Active {
  // h is the signed height of the edge inside the row, xmin and xmax its horizontal extent there,
  // and r the reciprocal of that extent. All four hold for one row only and are recomputed by
  // cut_to_row.
  LV::ScanConverter::Curve const *e;
  float h, xmin, xmax, r;
};

// The edge cut to row y.
bool cut_to_row(Active &a, int y) {
  float const top = std::max(float(y), a.e->top), bottom = std::min(float(y + 1), a.e->bottom);
  if (!(bottom > top)) return false;
  float const x0 = a.e->x_at(top), x1 = a.e->x_at(bottom);
  a.xmin = std::min(x0, x1), a.xmax = std::max(x0, x1);
  // The floor of 1e-6 keeps a vertical edge from dividing by zero. An edge from 2.25 down to 5
  // gets h = 0.75 in row 2, negated when its direction is -1.
  a.r = 1.0f / std::max(a.xmax - a.xmin, 1e-6f);
  a.h = (bottom - top) * a.e->direction;
  return true;
}

// Maps a signed winding area to 0..1. Under even-odd the value folds back at each whole number:
// 1.25 gives 0.75 and 2.25 gives 0.25, while non-zero gives 1 for both.
float coverage(float w, FillRule rule) {
  float const aw = std::fabs(w);
  if (rule == kFillNonZero) return std::min(aw, 1.0f);
  float const n = std::floor(aw), f = aw - n;
  return (int64_t(n) & 1) ? 1 - f : f;
}

// The run rasteriser over the clip rectangles of g within box.
void rasterise_runs(Context &c, x_heap *heap, LV::ScanConverter::Path const &path, FillRule rule,
                    LV::Bounds const &box) {
  uint64_t const n = path.count;
  if (n == 0) return;
  size_t item_bytes = 0, active_bytes = 0, cross_bytes = 0;
  if (__builtin_mul_overflow(size_t(n), sizeof(LVRadixSortItem), &item_bytes) ||
      __builtin_mul_overflow(size_t(n), sizeof(Active), &active_bytes) ||
      __builtin_mul_overflow(size_t(n), sizeof(Active *), &cross_bytes))
    return;
  // One slot per edge is enough in each array, because an edge enters the active list at most once
  // per clip rectangle. Nothing is freed here, not even on a failed allocation; the memory goes
  // with the caller's heap.
  auto *items = static_cast<LVRadixSortItem *>(x_heap_malloc(heap, item_bytes));
  auto *active = static_cast<Active *>(x_heap_malloc(heap, active_bytes));
  auto **crossing = static_cast<Active **>(x_heap_malloc(heap, cross_bytes));
  if (!items || !active || !crossing) return;
  // Whatever the vertex array holds was drawn by the primitive that put it
  // there; drawing it again here would repeat it in the current state.
  c.array_empty();
  // Runs are cut to the clip rectangles here; no scissor applies.
  bool const scissor = c.pending_scissor_enabled_;
  c.pending_scissor_enabled_ = false;
  Lines lines(c);
  Context::ClippedArray loop(c, true, false);
  LV::Bounds clip;
  while (loop.next_rect(clip)) {
    LV::Bounds r = clip;
    if (!r.intersect(box) || r.is_empty()) continue;
    int const rx0 = r.x, rx1 = r.x + r.width, ry1 = r.y + r.height;
    uint32_t count = 0;
    // The list is rebuilt for each clip rectangle so that the sweep starts again at the topmost
    // edge. Items hold the addresses of the edges, so the path must not change until the sweep is
    // over.
    path.for_each([&](LV::ScanConverter::Curve const &e) {
      items[count].key = float_key(e.top);
      items[count].unused = 0;
      items[count].value = reinterpret_cast<uint64_t>(&e);
      count++;
    });
    LVRadixSort(count, items, nullptr);
    uint32_t next = 0, nact = 0;
    int y = r.y;
    while (y < ry1) {
      // Retire and recompute.
      uint32_t kept = 0;
      // Compacts the list in place: edges that ended above this row drop out, the others get their
      // extent for it.
      for (uint32_t i = 0; i < nact; i++)
        if (active[i].e->bottom > float(y) && cut_to_row(active[i], y)) active[kept++] = active[i];
      nact = kept;
      // Take the edges that start above the row's bottom.
      while (next < count) {
        auto const *e = reinterpret_cast<LV::ScanConverter::Curve const *>(items[next].value);
        if (!(e->top < float(y + 1))) break;
        next++;
        Active a{e, 0, 0, 0, 0};
        // An edge that ended above the row is consumed without becoming active, as happens when
        // the clip rectangle starts below it.
        if (e->bottom > float(y) && cut_to_row(a, y)) active[nact++] = a;
      }
      if (nact == 0) {
        if (next == count) break;
        auto const *e = reinterpret_cast<LV::ScanConverter::Curve const *>(items[next].value);
        // Jumps over empty rows: at y = 4 with the next edge starting at 9.3, the sweep continues
        // at row 9.
        y = std::max(y + 1, int(std::floor(e->top)));
        continue;
      }
      // Sorted by xmin (nearly sorted from the row before).
      for (uint32_t i = 1; i < nact; i++)
        for (uint32_t j = i; j > 0 && active[j].xmin < active[j - 1].xmin; j--)
          std::swap(active[j], active[j - 1]);
      // W sums the signed heights of edges lying wholly left of the current pixel, which is the
      // winding area they give to everything on their right. Edges still passing through the pixel
      // are kept in crossing and weighed separately.
      float W = 0;
      uint32_t ncross = 0, ai = 0;
      int x = rx0;
      while (x < rx1) {
        float const X = float(x), X1 = float(x + 1);
        for (uint32_t i = 0; i < ncross;) {
          // A finished edge moves into W and the last entry takes its slot, so i stays put to
          // examine that entry next.
          if (crossing[i]->xmax <= X) {
            W += crossing[i]->h;
            crossing[i] = crossing[--ncross];
          } else {
            i++;
          }
        }
        for (; ai < nact && active[ai].xmin < X1; ai++) {
          // Edges left of the clip rectangle, and vertical ones exactly on the pixel's left side,
          // count in full without ever being in crossing.
          if (active[ai].xmax <= X)
            W += active[ai].h;
          else
            crossing[ncross++] = &active[ai];
        }
        float w = W;
        int x_end = x + 1;
        if (ncross) {
          for (uint32_t i = 0; i < ncross; i++) {
            Active const &a = *crossing[i];
            float const hi = std::min(X1, a.xmax), lo = std::max(X, a.xmin);
            // Adds the area to the right of the edge within the pixel: full height beyond hi, and
            // the average height between lo and hi. An edge of height 1 running from x = 2 to 4
            // adds 0.25 in pixel 2 and 0.75 in pixel 3.
            w += a.h * ((X1 - hi) + (hi - lo) * a.r * ((hi + lo) * 0.5f - a.xmin));
          }
        } else {
          if (ai == nact && W == 0) break;
          // No edge touches this pixel, so the coverage holds up to the column of the next edge:
          // from x = 5 with the next xmin at 40.3, one run covers 5 to 39.
          x_end = ai < nact ? std::min(rx1, int(std::floor(active[ai].xmin))) : rx1;
          if (x_end <= x) x_end = x + 1;
        }
        float const cov = coverage(w, rule);
        // Full coverage gives 255 and one half gives 127; anything below about 1/256 gives 0 and
        // is not drawn.
        unsigned const k = unsigned(int(cov * 255.99f)) & 255;
        if (k) lines.run(x, x_end, y, k);
        x = x_end;
      }
      y++;
    }
  }
  // The last batch must go out before the scissor flag is restored. Lines has no destructor to do
  // it, so runs left pending would be lost.
  lines.flush();
  c.pending_scissor_enabled_ = scissor;
}

// The mask path: the coverage as an A8 image drawn once per clip
// rectangle.
void draw_mask(Context &c, LV::ScanConverter::Path const &path, FillRule rule, int32_t x0,
               int32_t y0, int32_t w, int32_t h) {
  size_t const row_bytes = LV::Render::format_rowbytes(LV::Render::kFormatA8, size_t(w));
  size_t bytes = 0;
  if (row_bytes == 0 || __builtin_mul_overflow(row_bytes, size_t(h), &bytes)) return;
  size_t length = 0;
  auto *pixels = static_cast<uint8_t *>(LV::Render::aligned_malloc(bytes, &length));
  if (!pixels) return;
  std::memset(pixels, 0, bytes);
  LV::ScanConverter::render_mask(path, rule == kFillEvenOdd ? LV::ScanConverter::kFillRuleEvenOdd
                                                            : LV::ScanConverter::kFillRuleNonZero,
                                 pixels, int64_t(row_bytes), x0, y0, x0 + w, y0 + h);
  // On success the image takes over the pixels and gives them back through the release callback,
  // with the length carried in the pointer argument itself. Only when creation fails are they
  // freed here.
  Ref<LV::Render::Image> image =
      LV::Render::Image::new_image(LV::Render::kFormatA8, uint32_t(w), uint32_t(h), 1, nullptr, pixels,
                                   &row_bytes, LV::Render::release_aligned_pixels,
                                   reinterpret_cast<void *>(length));
  if (!image) {
    LV::Render::aligned_free(pixels, length);
    return;
  }
  ContextState &st = c.pending_state();
  c.texture_function_image();
  float tex[4] = {0, 0, 1, 1};
  if (Image *bound = c.bind_image(0, image.get(), 0, kFilterNearest, kFilterNearest, 0, nullptr, tex)) {
    Context::ClippedArray loop(c, false, true);
    LV::Bounds clip;
    while (loop.next_rect(clip)) {
      c.array_check(1);
      c.array_rect(x0, y0, x0 + w, y0 + h);
      c.array_tex_rect(0, tex[0], tex[3], tex[2], tex[1]);
      c.array_color(st.color);
    }
    c.unbind_image(bound, 0);
  }
  // Reset on a failed bind too, as the texture function was already chosen above.
  st.function = 0;
}

bool finite(DXPoint const &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// Takes the pending colour once; changing it later does not affect this batch.
Lines::Lines(Context &c) : c_(c) {
  uint32_t const color = c.pending_state().color;
  table_[0] = 0;
  for (unsigned k = 1; k < 256; k++) table_[k] = scale_bytes(color, k);
}

void Lines::run(int x, int x_end, int y, unsigned k) {
  if (count_ + 2 > kCapacity) flush();
  float const yc = float(y) + 0.5f;
  // Both ends sit on pixel centres. A run with x = 3 and x_end = 8 goes from 3.5 to 8.5, and line
  // rasterisation leaves out the final pixel, so 3 to 7 are lit.
  v_[count_++] = {float(x) + 0.5f, yc, table_[k & 255]};
  v_[count_++] = {float(x_end) + 0.5f, yc, table_[k & 255]};
}

void Lines::flush() {
  if (count_) c_.draw_lines(0, count_, v_);
  count_ = 0;
}

bool shape_fill_drawn(LV::Render::ShapeLayer const &s) {
  return s.fill_color() != 0 || s.fill_pattern() != nullptr;
}

bool shape_stroke_drawn(LV::Render::ShapeLayer const &s) {
  return (s.stroke_color() != 0 || s.stroke_pattern() != nullptr) && s.line_width() > 0;
}

void render_shape(Context &c, Layer const *layer, LV::Render::ShapeLayer *shape) {
  if (shape_fill_drawn(*shape))
    render_path(c, layer, shape->path(), shape->fill_rule() == 1 ? kFillEvenOdd : kFillNonZero,
                shape->fill_bounds(), shape->fill_color(), as_pattern(shape->fill_pattern()));
  if (shape_stroke_drawn(*shape))
    render_path(c, layer, shape->stroke_path(), kFillNonZero, shape->stroke_bounds(),
                shape->stroke_color(), as_pattern(shape->stroke_pattern()));
}

void render_path(Context &c, Layer const *layer, LV::Render::Path *path, FillRule rule,
                 DXRect const &bounds, uint32_t color, LV::Render::Pattern *pattern) {
  Gstate const *gp = c.gstate();
  if (!gp || !path || (color == 0 && !pattern) || DXRectIsEmpty(bounds)) return;
  Gstate const &g = *gp;
  // A pattern starts from white, so the shape's own colour does not tint it.
  uint32_t const col = layer_part_color(pattern ? 0xffffffffu : color, false, g);
  DXRect device = bounds;
  rect_apply_transform(device, gstate_transform(g), g.translation_only);
  LV::Bounds box(device);
  LV::Bounds clip_box;
  if (g.clip) g.clip->get_bounds(clip_box);
  if (!g.clip || !box.intersect(clip_box) || box.is_empty()) return;
  ContextState &st = c.pending_state();
  if (!pattern) {
    st.color = col;
    if (c.need_blending(false)) set_blending(c, true);
    fill_path(c, path, rule, g, box);
    set_blending(c, false);
    return;
  }
  // The coverage into a surface, the pattern over it (source-in), and the
  // surface composited.
  Surface *s = c.create_surface(&box);
  if (!s) return;
  LV::Shape *clip = LV::Shape::new_shape(box);
  if (!clip) {
    c.release_surface(s);
    return;
  }
  Gstate child;
  init_gstate(child, &g);
  // Source-in multiplies the pattern by the alpha already in the surface, so the coverage has to
  // be drawn first, with blending still off.
  child.blend_function = kBlendSourceIn;
  child.clip = clip;
  child.previous = c.set_gstate(&child);
  c.push_surface(s, true);
  st.color = col;
  fill_path(c, path, rule, child, box);
  set_blending(c, true);
  DXRect device_rect;
  box.get_rect(device_rect);
  fill_pattern_rect(c, pattern, layer, bounds, device_rect, true);
  set_blending(c, false);
  c.pop_surface();
  // The outer state must be back before the surface is composited, or source-in would apply to the
  // destination as well. It also ends the use of clip through child, which is unreferenced below.
  c.set_gstate(child.previous);
  if (c.need_blending(false)) set_blending(c, true);
  emit_combine(c, 1, s, nullptr, nullptr, g.clip, 0);
  set_blending(c, false);
  c.release_surface(s);
  clip->unref();
}

void fill_path(Context &c, LV::Render::Path const *path, FillRule rule, Gstate const &g,
               LV::Bounds const &device_bounds) {
  if (!path || device_bounds.is_empty()) return;
  DXPoint const *points = path->points();
  for (uint32_t i = 0; i < path->point_count(); i++)
    if (!finite(points[i])) return;
  // The heap starts in this stack block. The inner scope destroys the scan-converter path before
  // the heap is freed, and the heap is freed before the block goes away.
  alignas(16) unsigned char block[8192];
  x_heap *heap = x_heap_new_with_ptr(8192, block, sizeof block);
  if (!heap) return;
  {
    LV::ScanConverter::Path sp(heap);
    sp.clip_box = {double(device_bounds.x), double(device_bounds.y),
                   double(device_bounds.x) + device_bounds.width,
                   double(device_bounds.y) + device_bounds.height};
    LVTransform3D const &m = gstate_transform(g);
    auto map = [&](DXPoint p) {
      LVPoint q{p.x, p.y, 0, 1};
      if (g.translation_only) {
        q.x += m.m41, q.y += m.m42;
      } else {
        LVPointArrayApplyTransform(&q, sizeof q, 1, &m);
      }
      return q;
    };
    uint8_t const *codes = path->codes();
    uint32_t at = 0;
    for (uint32_t i = 0; i < path->element_count(); i++) {
      uint32_t const k = LV::Render::Path::points_of(codes[i]);
      // A path whose codes ask for more points than it has is cut here; the elements read so far
      // are still drawn.
      if (at + k > path->point_count()) break;
      LVPoint p[3];
      for (uint32_t j = 0; j < k; j++) p[j] = map(points[at + j]);
      at += k;
      switch (codes[i]) {
        case 0: sp.closepath(); break;
        case 1: sp.moveto(p[0].x, p[0].y, p[0].w); break;
        case 2: sp.lineto(p[0].x, p[0].y, p[0].w); break;
        case 3: sp.quadto(p[0].x, p[0].y, p[0].w, p[1].x, p[1].y, p[1].w); break;
        case 4:
          sp.cubeto(p[0].x, p[0].y, p[0].w, p[1].x, p[1].y, p[1].w, p[2].x, p[2].y, p[2].w);
          break;
        default: break;
      }
    }
    // Closes the last subpath, so an open one is filled as if closed.
    sp.closepath();
    LV::ScanConverter::Box const &bb = sp.bounding_box;
    double const fx0 = std::floor(bb.x0), fy0 = std::floor(bb.y0);
    double const fw = std::ceil(bb.x1) - fx0, fh = std::ceil(bb.y1) - fy0;
    // Checked as doubles before the casts to int32_t; a size that is not a number fails the
    // comparisons too. A box from 10.3 to 20.1 becomes x0 = 10, w = 11.
    if (sp.count && fw > 0 && fh > 0 && fw < 1e9 && fh < 1e9) {
      auto const x0 = int32_t(fx0), y0 = int32_t(fy0), w = int32_t(fw), h = int32_t(fh);
      if (!g.clip_planes && c.get(kPropertyHardwareScissor)) {
        LV::Bounds box(x0, y0, w, h);
        rasterise_runs(c, heap, sp, rule, box);
      } else {
        draw_mask(c, sp, rule, x0, y0, w, h);
      }
    }
  }
  x_heap_free(heap);
}

}  // namespace LV::OGL
