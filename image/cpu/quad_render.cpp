#include "image/cpu/quad_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/span.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/system_queries.h"
#include "platform/libsystem/work_group.h"

namespace {

bool cancelled(const fe_fragment_state *state) {
  return state->cancel && __atomic_load_n(state->cancel, __ATOMIC_RELAXED) != 0;
}

// The first pixel row at or below a band edge.
int32_t row_of(float y) {
  if (!(y > -2147483648.0f)) return INT32_MIN;
  if (y >= 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(lroundf(y));
}

// Whether the polygon is an axis-aligned rectangle; its extent when it is.
bool rectangle_of(const fe_vertex *v, int32_t count, float *x0, float *y0, float *x1, float *y1) {
  *x0 = *x1 = v[0].x;
  *y0 = *y1 = v[0].y;
  for (int32_t i = 1; i < count; i++) {
    *x0 = std::min(*x0, v[i].x);
    *x1 = std::max(*x1, v[i].x);
    *y0 = std::min(*y0, v[i].y);
    *y1 = std::max(*y1, v[i].y);
  }
  for (int32_t i = 0; i < count; i++)
    if ((v[i].x != *x0 && v[i].x != *x1) || (v[i].y != *y0 && v[i].y != *y1)) return false;
  return std::isfinite(*x0) && std::isfinite(*x1) && std::isfinite(*y0) && std::isfinite(*y1);
}

// The destination's pixels from column c0 to c1 of rows r0 to r1, zeroed.
void zero_block(fe_bitmap_struct *dest, uint64_t bpp, int64_t c0, int64_t c1, int64_t r0, int64_t r1) {
  if (c1 <= c0 || r1 <= r0) return;
  auto *data = static_cast<uint8_t *>(dest->data);
  for (int64_t r = r0; r < r1; r++)
    std::memset(data + r * dest->rowbytes + c0 * static_cast<int64_t>(bpp), 0,
                static_cast<size_t>(c1 - c0) * bpp);
}

// A pending clear of a destination that the rectangle written over covers
// in part: only the pixels outside the ones it certainly draws (those
// wholly inside it, whatever the rasteriser's rounding of its edges) are
// cleared, as a clear to zero bytes. Reused memory is not known to be zero,
// and clearing all of it first would write most of it twice. False, with
// nothing done, where the whole clear must be carried out instead.
bool clear_around(fe_bitmap_struct *dest, const fe_fragment_state *state, const fe_vertex *polygon, int32_t count) {
  const uint32_t code = dest->format & 63;
  const uint64_t bpp = fe_format_bits_per_pixel(dest->format) / 8u;
  float x0, y0, x1, y1;
  if (state->over || dest->data == nullptr || dest->depth != 1 || bpp == 0 ||
      code == FE_FORMAT_RGBA_14v0 || code == FE_FORMAT_RGBA_14 || !rectangle_of(polygon, count, &x0, &y0, &x1, &y1))
    return false;
  // Pixel (i, j) of the destination lies at (ceil(x) + i, ceil(y) + j).
  const double ox = std::ceil(state->x), oy = std::ceil(state->y);
  const auto w = static_cast<int64_t>(std::min<uint64_t>(dest->width, INT32_MAX));
  const auto h = static_cast<int64_t>(std::min<uint64_t>(dest->height, INT32_MAX));
  const auto column = [&](double v) { return static_cast<int64_t>(std::clamp<double>(v - ox, 0, double(w))); };
  const auto row = [&](double v) { return static_cast<int64_t>(std::clamp<double>(v - oy, 0, double(h))); };
  int64_t c0 = column(std::ceil(x0)), c1 = column(std::floor(x1));
  int64_t r0 = row(std::ceil(y0)), r1 = row(std::floor(y1));
  if (c1 <= c0 || r1 <= r0) c0 = c1 = r0 = r1 = 0;
  zero_block(dest, bpp, 0, w, 0, r0);
  zero_block(dest, bpp, 0, c0, r0, r1);
  zero_block(dest, bpp, c1, w, r0, r1);
  zero_block(dest, bpp, 0, w, r1, h);
  return true;
}

}  // namespace

void fe_fragment_thread(fe_fragment_band_job *job) {
  if (job->vertex_count > 0 && job->state.band_first_row < job->state.band_end_row)
    job->render(job->program, &job->state, job->vertex_count, job->vertices);
}

fe_fragment_bands fe_fragment_band_split(float range, uint32_t mode, int32_t processors) {
  float h = mode == 7 ? range / static_cast<float>(2 * std::max(processors, 1)) : range * 0.0625f;
  h = std::max(std::ceil(h), 16.0f);
  float n = std::ceil(range / h);
  int32_t count = n >= 1.0f ? (n < 65536.0f ? static_cast<int32_t>(n) : 65536) : 1;
  return {h, count};
}

void fe_fragment_render_quad(const fe_vertex vertices[4], const void *program,
                             fe_fragment_state *state, double bounds[4]) {
  fe_fragment_render_quad_on(vertices, program, state, bounds, fe_system_processor_count());
}

void fe_fragment_render_quad_on(const fe_vertex vertices[4], const void *program,
                                fe_fragment_state *state, double bounds[4], int32_t processors) {
  const double rect[4] = {state->x, state->y, state->width, state->height};
  std::vector<fe_vertex> polygon(static_cast<size_t>(fe_clip_rect_room(4)));
  int32_t count = 0;
  fe_clip_polygon_rect(vertices, 4, polygon.data(), &count, rect);
  if (bounds) fe_vertex_array_bounds(bounds, polygon.data(), count);
  if (count < 3) return;
  fe_bitmap_struct *dest = state->destination;
  if (dest) {
    // A quad composited onto the destination reads what the clear leaves,
    // however much of it the quad covers.
    if ((dest->flags & FE_BITMAP_PENDING_CLEAR) &&
        ((!state->over && fe_vertex_array_area(polygon.data(), count) >= state->width * state->height) ||
         clear_around(dest, state, polygon.data(), count)))
      dest->flags &= static_cast<uint16_t>(~FE_BITMAP_PENDING_CLEAR);
    if (!fe_bitmap_ensure_data(dest)) return;
  }
  for (fe_fragment_texture_unit *unit : state->units) {
    if (!unit || !unit->bitmap) continue;
    unit->width = static_cast<float>(unit->bitmap->width);
    unit->height = static_cast<float>(unit->bitmap->height);
    unit->depth = static_cast<float>(unit->bitmap->depth);
    unit->mode = state->mode;
  }
  fe_fragment_render_fn render = fe_fragment_program_renderer(program);
  processors = std::max(processors, 1);
  float ymin = polygon[0].y, ymax = polygon[0].y;
  for (int32_t i = 1; i < count; i++) {
    ymin = std::min(ymin, polygon[i].y);
    ymax = std::max(ymax, polygon[i].y);
  }
  fe_fragment_bands split = fe_fragment_band_split(ymax - ymin, state->mode, processors);
  bool direct = (processors == 1 && (state->mode == 0 || state->mode == 7)) || split.count <= 1;
  if (direct) {
    if (!cancelled(state)) render(program, state, count, polygon.data());
  } else {
    // Every band draws its rows of the whole clipped polygon, so that a
    // row's edges and attributes are the ones it gets when drawn in one
    // piece: the pixels do not depend on the number of bands.
    std::vector<fe_fragment_band_job> jobs(static_cast<size_t>(split.count));
    for (int32_t i = 0; i < split.count; i++) {
      fe_fragment_band_job &job = jobs[static_cast<size_t>(i)];
      job.render = render;
      job.program = program;
      job.state = *state;
      job.state.banded = 1;
      job.state.band_first_row = row_of(ymin + static_cast<float>(i) * split.height);
      job.state.band_end_row = row_of(ymin + static_cast<float>(i + 1) * split.height);
      job.vertex_count = count;
      job.vertices = polygon.data();
    }
    // The bands run on at most `processors` threads at once (the calling
    // thread among them), whatever the size of the pool: the processor
    // count bounds what a render takes of the machine, and the two bands
    // per processor balance uneven rows.
    sys::apply(jobs.size(), static_cast<size_t>(processors),
               [&jobs](size_t i) { fe_fragment_thread(&jobs[i]); });
  }
  if (dest) fe_bitmap_mark_dirty(dest);
}
