#include "image/cpu/quad_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/span.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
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
    if ((dest->flags & FE_BITMAP_PENDING_CLEAR) &&
        fe_vertex_array_area(polygon.data(), count) >= state->width * state->height)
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
