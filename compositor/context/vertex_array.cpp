// The vertex array of a pass: appending quads and their indices, flushing
// to the back end, the per-clip-rectangle loop, and the blending tests.

#include "compositor/context/context.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

constexpr uint32_t kDebugAutoFlush = 0x10;

void set_position(Vertex &v, double x, double y, double z, double w) {
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
}

}  // namespace

// Makes room before quads are appended. If the vertices or indices would not fit, the present
// contents are drawn and the array starts over; kRenderOverflowed then tells next_rect() that the
// array no longer holds the whole batch. Two quads as triangles need 8 vertices and 12 indices.
// With an index_capacity_ of 0 the index limit is skipped.
void Context::array_check(unsigned quads) {
  unsigned const needed = mode_ == kPrimitiveTriangles ? 6 * quads : 4 * quads;
  if (vertex_count_ + 4 * quads > vertex_capacity_ ||
      (index_capacity_ != 0 && index_count_ + needed > index_capacity_)) {
    render_flags_ |= kRenderOverflowed;
    array_flush();
    array_empty();
  }
}

// The corners run around the rectangle from (x0, y0) by way of (x1, y0). array_tex_rect() assigns
// its coordinates in the same order, so the two must change together.
void Context::array_rect(double x0, double y0, double x1, double y1) {
  array_quad2d(x0, y0, x1, y0, x1, y1, x0, y1);
}

void Context::array_quad(LVPoint const &p0, LVPoint const &p1, LVPoint const &p2,
                         LVPoint const &p3) {
  // A quad that does not fit is dropped whole and the counts stay as they were; array_check() is
  // what makes room beforehand.
  if (vertex_count_ + 4 > vertex_capacity_) return;
  unsigned const f = vertex_count_;
  LVPoint const *p[4] = {&p0, &p1, &p2, &p3};
  for (unsigned i = 0; i < 4; i++)
    set_position(vertices_[f + i], p[i]->x, p[i]->y, p[i]->z, p[i]->w);
  vertex_count_ += 4;
  if (index_capacity_) array_indices(f);
}

void Context::array_quad2d(double x0, double y0, double x1, double y1, double x2, double y2,
                           double x3, double y3) {
  LVPoint const p[4] = {{x0, y0, 0, 1}, {x1, y1, 0, 1}, {x2, y2, 0, 1}, {x3, y3, 0, 1}};
  array_quad(p[0], p[1], p[2], p[3]);
}

void Context::array_indices(unsigned f) {
  uint16_t const idx[4] = {uint16_t(f), uint16_t(f + 1), uint16_t(f + 2), uint16_t(f + 3)};
  array_indices_vec(idx);
}

void Context::array_indices_vec(uint16_t const idx[4]) {
  uint16_t out[6];
  unsigned n = 0;
  switch (mode_) {
    case kPrimitiveQuads:
      out[0] = idx[0], out[1] = idx[1], out[2] = idx[2], out[3] = idx[3];
      n = 4;
      break;
    case kPrimitiveTriangles:
      // The quad is split along one diagonal into the triangles 0 1 2 and 2 3 0.
      out[0] = idx[0], out[1] = idx[1], out[2] = idx[2];
      out[3] = idx[2], out[4] = idx[3], out[5] = idx[0];
      n = 6;
      break;
    case kPrimitiveTriangleStrip:
      if (index_count_ > 0) {
        // Two degenerate indices join this strip to the one before.
        out[n++] = indices_[index_count_ - 1];
        out[n++] = idx[0];
      }
      // Index 3 goes before 2 because a strip zigzags: 0 1 3 and 1 3 2 together cover the quad.
      // Quads 0-3 and 4-7 in a row give 0 1 3 2, then 2 4 as the join, then 4 5 7 6.
      out[n++] = idx[0], out[n++] = idx[1], out[n++] = idx[3], out[n++] = idx[2];
      break;
    default:
      return;
  }
  // Tested for the whole quad before the first write, so no partial primitive gets into the array.
  if (index_count_ + n > index_capacity_) return;
  for (unsigned i = 0; i < n; i++) indices_[index_count_++] = out[i];
}

void Context::array_tex_rect(unsigned slot, double s0, double t0, double s1, double t1) {
  if (vertex_count_ < 4 || slot > 2) return;
  Vertex *v = vertices_ + vertex_count_ - 4;
  float const s[4] = {float(s0), float(s1), float(s1), float(s0)};
  float const t[4] = {float(t0), float(t0), float(t1), float(t1)};
  for (unsigned i = 0; i < 4; i++) {
    // Works on the last quad appended. The t coordinate is written as the float right after s, so
    // each pair has to stay adjacent in Vertex.
    float *st = slot == 0 ? &v[i].s0 : slot == 1 ? &v[i].s1 : &v[i].s2;
    st[0] = s[i];
    st[1] = t[i];
  }
}

void Context::array_color(uint32_t color) {
  if (vertex_count_ < 4) return;
  for (unsigned i = vertex_count_ - 4; i < vertex_count_; i++) vertices_[i].color = color;
}

// Draws the array but leaves the counts alone, which lets next_rect() draw one batch under several
// scissors. Starting afresh takes a separate array_empty().
void Context::array_flush() {
  ClipPlane const *planes = gstate_ ? gstate_->clip_planes : nullptr;
  if (index_count_ > 0)
    draw_elements(mode_, index_count_, indices_, vertices_, 0, vertex_count_, planes);
  else if (vertex_count_ > 0)
    draw_elements(mode_, vertex_count_, nullptr, vertices_, 0, vertex_count_, planes);
}

bool Context::need_blending(bool opaque) const {
  unsigned const f = gstate_ ? gstate_->blend_function : unsigned(kBlendSourceOver);
  if (f == kBlendCopy) return false;
  // Source-over with an opaque source gives the same pixels as a copy, so blending can stay off.
  // Without a graphics state, source-over is assumed.
  if (f == kBlendSourceOver) return !opaque;
  return true;
}

bool Context::need_transparent_source() const {
  if (!pending_->blending()) return false;
  switch (pending_->blend_function()) {
    case 0: case 1: case 3: case 4: case 7: case 9: case 12:
      // For these functions the answer is true unless there is a surface known to be clear; having
      // no surface counts as not clear.
      return !has_surface_ || !surface_is_clear_;
    default:
      return false;
  }
}

void Context::texture_function_image() {
  bool const tinted = (gstate_ && gstate_->color_gradient) || pending_->color != 0xffffffff;
  // A gradient forces the tinted function even when the colour is plain white. Slots 1 and 2 are
  // reset below so that nothing from an earlier draw is sampled; slot 0 is left as it is.
  pending_->function = tinted ? 2 : 1;
  for (unsigned slot = 1; slot < 3; slot++) {
    pending_->image_kind[slot] = 0;
    pending_->texcoord_mode[slot] = 0;
  }
}

Context::ClippedArray::ClippedArray(Context &c, bool software_clip, bool one_batch_per_rect)
    : c_(c),
      clip_(c.gstate() ? c.gstate()->clip : nullptr),
      software_clip_(software_clip),
      one_batch_(one_batch_per_rect) {}

bool Context::ClippedArray::take(LV::Bounds &r) {
  if (!clip_) return false;
  // The iterator is rebuilt on every call from the saved position, so the replay loop in
  // next_rect() and the caller's own loop advance through the same list.
  LV::ShapeIterator it{clip_, offset_, index_};
  bool const more = it.iterate(r);
  offset_ = it.offset;
  index_ = it.index;
  return more;
}

void Context::ClippedArray::start() {
  bool const one_rect = (c_.render_flags_ & kRenderClipOneRect) != 0;
  if (!software_clip_) {
    // A single clip rectangle is loaded into the scissor once; clearing the flag keeps later loops
    // from loading it again while it stays clear.
    if (one_rect && (c_.render_flags_ & kRenderLoadScissor)) {
      clip_->get_bounds(c_.pending_scissor_);
      c_.pending_scissor_enabled_ = true;
      c_.render_flags_ &= static_cast<uint8_t>(~kRenderLoadScissor);
    } else if (!one_rect) {
      c_.pending_scissor_enabled_ = true;
    }
    if (!one_rect) {
      c_.render_flags_ &= static_cast<uint8_t>(~kRenderClipRectTest);
      return;
    }
  }
  // Here the rectangles of the loop share one array, so it is emptied once, before the first of
  // them.
  if (one_batch_) {
    c_.array_empty();
    c_.render_flags_ &= static_cast<uint8_t>(~kRenderOverflowed);
  }
  c_.render_flags_ |= kRenderClipRectTest;
}

// Hands out the clip rectangles one by one. The caller must loop until this returns false, because
// the last flush and the scissor reset happen in that call. With three rectangles, one batch and
// the scissor in use, the caller builds its quads once: the second call draws them under the first
// rectangle, replays them for the other two and returns false.
bool Context::ClippedArray::next_rect(LV::Bounds &r) {
  bool const one_rect = (c_.render_flags_ & kRenderClipOneRect) != 0;
  bool const scissor_mode = one_batch_ && !(c_.render_flags_ & kRenderClipRectTest);
  if (!started_) {
    started_ = true;
    start();
  } else if (scissor_mode) {
    c_.array_flush();
    // After an overflow the array holds just the tail of the batch, so it cannot be replayed; the
    // next rectangle goes back to the caller, who appends everything again.
    if (!(c_.render_flags_ & kRenderOverflowed)) {
      // The same batch once more for every remaining rectangle.
      LV::Bounds rest;
      while (take(rest)) {
        c_.pending_scissor_ = rest;
        c_.array_flush();
      }
    }
  }
  if (take(r)) {
    if (!software_clip_ && !one_rect) {
      c_.pending_scissor_ = r;
      if (one_batch_) {
        c_.array_empty();
        c_.render_flags_ &= static_cast<uint8_t>(~kRenderOverflowed);
      }
    }
    return true;
  }
  if (one_batch_ && (software_clip_ || one_rect)) c_.array_flush();
  // With one rectangle the scissor stays enabled, since start() has cleared the flag that would
  // load it again.
  if (!one_rect) c_.pending_scissor_enabled_ = false;
  if (c_.debug_flags_ & kDebugAutoFlush) c_.flush(true);
  return false;
}

}  // namespace LV::OGL
