// The quad pipeline of the GL back end: binding a kernel's programs and
// local parameters, drawing quads (twice, once per plane, for split
// destinations), flushing, the client state before and after a render, the
// DMA test and wait, and the clipped, axis-aligned quad of the OpenCL path.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/cpu/fragment_state.h"
#include "image/cpu/span.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_sw_quads.h"
#include "image/gpu/gl/gl_tiles.h"
#include "platform/dizuzi/geometry.h"

namespace {

// Turns begin, quad and end calls into GL immediate-mode drawing with the kernel in
// current_program. fe_gl_begin binds the programs and opens a GL primitive, fe_gl_quad feeds it
// and fe_gl_end closes it, so the three must come in that order. For split destinations and
// kernels run on the CPU, fe_gl_begin does nothing, fe_gl_quad stores copies in recorded_quads,
// and fe_gl_end draws and frees them. fe_gl_before_render and fe_gl_after_render bracket the
// drawing, resetting the state views and then putting the client's state back. fe_clip_align_rect
// stands apart and works on vertices alone.
fe_context_gl_struct *gl(fe_context_struct *context) { return static_cast<fe_context_gl_struct *>(context); }

bool compile_only(const fe_context_gl_struct *c) { return (c->flags & FE_CONTEXT_COMPILE_ONLY) != 0; }

// A program entry whose quads wait for end: split destinations drawn in two
// planes, and kernels run on the CPU.
bool recorded(const fe_gl_program_entry *entry) {
  // A null entry counts as not recorded, so quads without a kernel go straight to GL.
  return entry != nullptr && ((entry->target.result_flags & FE_KERNEL_RESULT_SPLIT) != 0 ||
                              (entry->flags & FE_GL_PROGRAM_SOFTWARE) != 0);
}

void draw_recorded(fe_context_gl_struct *c, DXLContextObj gl_context, x_list *quads) {
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  const uint32_t plane = c->output_plane;
  for (uint32_t p = 0; p < 2; p++) {
    // The plane must be set before fe_gl_update_kernel runs, because that picks the fragment
    // program from output_plane.
    c->output_plane = p;
    fe_gl_buffer_update(c);
    fe_gl_update_kernel(c, gl_context);
    d->Begin(GL_QUADS);
    for (x_list *q = quads; q != nullptr; q = q->next) fe_gl_emit_quad(gl_context, static_cast<fe_vertex_struct *>(q->data));
    d->End();
    fe_gl_mark(c, gl_context);
  }
  c->output_plane = plane;
}

}  // namespace

// Returns false when there is no state view or the programs fail to load. A software entry returns
// true with nothing bound, since its quads don't run on GL programs.
bool fe_gl_update_kernel(fe_context_gl_struct *c, DXLContextObj gl_context) {
  fe_gl_state_view *view = c->current_state;
  if (view == nullptr) return false;
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  fe_gl_program_entry *entry = c->current_program;
  // Without a kernel, quads use fixed-function texturing: both program stages go off and rectangle
  // texturing goes on for unit 0.
  if (entry == nullptr) {
    fe_gl_disable_program(view, gl_context, 0);
    fe_gl_disable_program(view, gl_context, 1);
    fe_gl_active_texture(view, gl_context, 0);
    fe_gl_enable_texture_RECT(view, gl_context);
    return true;
  }
  if (!fe_gl_load_programs(c, gl_context, entry, false)) return false;
  if ((entry->flags & FE_GL_PROGRAM_SOFTWARE) != 0) return true;
  const unsigned targets[2] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
  // Entry 0 is the vertex program; entries 1 and 2 are the fragment programs of plane 0 and plane
  // 1.
  const uint32_t names[2] = {entry->names[0], entry->names[1 + (c->output_plane != 0 ? 1 : 0)]};
  for (int kind = 0; kind < 2; kind++) {
    // A zero name means the kernel has no program of this kind. The stage is switched off, or a
    // program left enabled by earlier drawing would still run.
    if (names[kind] == 0) {
      fe_gl_disable_program(view, gl_context, kind);
      continue;
    }
    // Binding comes first because ProgramLocalParameter4fvARB writes to the program currently
    // bound to the target.
    fe_gl_bind_program(view, gl_context, kind, names[kind]);
    fe_gl_enable_program(view, gl_context, kind);
    // The combined upload of capability 14 is never reported, so the
    // parameters go one by one.
    for (uint32_t i = 0; i < c->n_locals; i++) d->ProgramLocalParameter4fvARB(targets[kind], i, c->locals[i]);
  }
  return true;
}

// Records that drawing happened where fe_gl_flush will look for it: a flag for the client's own
// context, or a mark on the accel context otherwise.
void fe_gl_mark(fe_context_gl_struct *c, DXLContextObj) {
  if (c->current_state == &c->own_state)
    c->gl_flags |= FE_GL_DRAWN;
  else if (c->accel_context != nullptr)
    fe_accel_context_mark(c->accel_context);
}

// Must be called between Begin and End. Vertex4fv emits a vertex with the texture coordinates
// current at that moment, so the coordinates are sent first.
void fe_gl_emit_quad(DXLContextObj gl_context, const fe_vertex_struct vertices[4]) {
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  // The count of vertex 0 holds for all four vertices and is capped at 12.
  const uint32_t sets = vertices[0].n_texcoords < 12 ? vertices[0].n_texcoords : 12;
  for (int v = 0; v < 4; v++) {
    for (uint32_t t = 0; t < sets; t++) d->MultiTexCoord4fv(GL_TEXTURE0 + t, vertices[v].texcoord[t]);
    d->Vertex4fv(vertices[v].position);
  }
}

void fe_gl_before_render(fe_context_struct *context) {
  auto *c = gl(context);
  if (compile_only(c)) return;
  if (c->gl_context != nullptr) {
    // Both views go back to unread, so this render reads the client's state afresh. own_state
    // tracks changes, while saved_state keeps the first value read and is its own saved record.
    fe_gl_state_view_init(&c->own_state, &c->saved_state);
    fe_gl_state_view_init(&c->saved_state, &c->saved_state);
    auto *client = static_cast<DXLContextObj>(c->gl_context);
    fe_gl_scoped_current current(client);
    const DXLDispatch *d = DXLGetDispatch(client);
    int values[4] = {0, 0, 0, 0};
    d->GetIntegerv(GL_BLEND, &values[0]);
    d->GetIntegerv(GL_BLEND_SRC, &values[1]);
    d->GetIntegerv(GL_BLEND_DST, &values[2]);
    d->GetIntegerv(GL_BLEND_EQUATION, &values[3]);
    for (int i = 0; i < 4; i++) c->client_blend[i] = uint32_t(values[i]);
  }
  fe_gl_collect(c);
}

void fe_gl_after_render(fe_context_struct *context) {
  auto *c = gl(context);
  if (compile_only(c) || c->gl_context == nullptr) return;
  auto *client = static_cast<DXLContextObj>(c->gl_context);
  fe_gl_scoped_current current(client);
  // Going through own_state means GL is called only for values that differ from what the client
  // had.
  fe_gl_state_restore(&c->saved_state, &c->own_state, client);
}

void fe_gl_begin(fe_context_struct *context) {
  auto *c = gl(context);
  if (compile_only(c) || recorded(c->current_program)) return;
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  fe_gl_buffer_update(c);
  // The context is fetched again because the buffer update can change which one is current for c.
  gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  fe_gl_update_kernel(c, gl_context);
  // The primitive stays open until fe_gl_end. GL accepts few calls in between, so state changes
  // have to happen before this point.
  DXLGetDispatch(gl_context)->Begin(GL_QUADS);
}

void fe_gl_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  auto *c = gl(context);
  if (compile_only(c)) return;
  // A quad with a position that is not a finite number covers nothing
  // that can be said; it is not drawn.
  for (int v = 0; v < 4; v++)
    for (float p : vertices[v].position)
      if (!std::isfinite(p)) return;
  if (recorded(c->current_program)) {
    // The caller's vertices are only relied on during this call, so the quad is copied. If the
    // allocation fails, the quad is dropped.
    auto *copy = static_cast<fe_vertex_struct *>(std::malloc(4 * sizeof(fe_vertex_struct)));
    if (copy == nullptr) return;
    std::memcpy(copy, vertices, 4 * sizeof(fe_vertex_struct));
    c->recorded_quads = x_list_prepend_(c->recorded_quads, copy, nullptr);
    return;
  }
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  fe_gl_emit_quad(gl_context, vertices);
}

void fe_gl_end(fe_context_struct *context) {
  auto *c = gl(context);
  if (compile_only(c)) return;
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (recorded(c->current_program)) {
    // Quads were prepended, so A, B, C are stored as C, B, A. Reversing restores the drawing
    // order, which matters where quads overlap.
    x_list *quads = x_list_reverse(c->recorded_quads);
    c->recorded_quads = nullptr;
    // Quads of kernels run on the CPU are drawn by the software quad path.
    if (gl_context != nullptr && (c->current_program->flags & FE_GL_PROGRAM_SOFTWARE) != 0) {
      fe_gl_sw_quads(c, quads);
    } else if (gl_context != nullptr) {
      fe_gl_scoped_current current(gl_context);
      draw_recorded(c, gl_context, quads);
    }
    // The copies made by fe_gl_quad are freed even when there was no context to draw them in.
    for (x_list *q = quads; q != nullptr; q = q->next) std::free(q->data);
    x_list_free_(quads, nullptr);
    return;
  }
  if (gl_context == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  DXLGetDispatch(gl_context)->End();
  fe_gl_mark(c, gl_context);
}

void fe_gl_flush(fe_context_struct *context) {
  auto *c = gl(context);
  if ((c->gl_flags & FE_GL_DRAWN) != 0 && c->gl_context != nullptr) {
    auto *client = static_cast<DXLContextObj>(c->gl_context);
    fe_gl_scoped_current current(client);
    DXLGetDispatch(client)->FlushRender();
    c->gl_flags &= uint8_t(~FE_GL_DRAWN);
  }
  if (c->accel_context != nullptr) fe_accel_context_flush(c->accel_context);
}

// Copies the parameters into a buffer that grows but doesn't shrink. With a capacity of 4, a count
// of 6 allocates 96 bytes; a later count of 2 copies 32 bytes and keeps the capacity of 6. A
// negative count or null values clears the parameters, and a failed allocation leaves none.
void fe_gl_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]) {
  auto *c = gl(context);
  if (fe_gl_current_context(c) == nullptr) return;
  if (count < 0 || values == nullptr) count = 0;
  if (uint32_t(count) > c->locals_capacity) {
    std::free(c->locals);
    c->locals = static_cast<float(*)[4]>(std::malloc(size_t(count) * 16));
    c->locals_capacity = c->locals != nullptr ? uint32_t(count) : 0;
    if (c->locals == nullptr) {
      c->n_locals = 0;
      return;
    }
  }
  if (count > 0) std::memcpy(c->locals, values, size_t(count) * 16);
  c->n_locals = uint32_t(count);
}

// Client-storage uploads belong to bitmap tiles; without tile records
// nothing is read from a bitmap's memory.
void fe_gl_wait_dma(fe_context_struct *, fe_bitmap_struct *) {}
bool fe_gl_test_dma(fe_context_struct *, fe_bitmap_struct *) { return true; }

// Writes the axis-aligned bounds of the quad's part inside rect, with texture coordinates that
// continue the original mapping. That mapping comes from vertices 0, 1 and 3, so it is exact for
// parallelograms. in and out must not overlap, because in is still read while out is written.
void fe_clip_align_rect(const fe_vertex_struct in[4], fe_vertex_struct out[4], const DXRect *rect) {
  bool finite = true;
  for (int v = 0; v < 4; v++)
    for (int k = 0; k < 2; k++) finite &= std::isfinite(in[v].position[k]) && std::isfinite(in[v].texcoord[0][k]);
  if (!finite) {
    // Nothing of such a quad is known to lie inside: an empty quad.
    std::memset(out, 0, 4 * sizeof(fe_vertex_struct));
    for (int v = 0; v < 4; v++) out[v].n_texcoords = 1;
    return;
  }
  fe_vertex vertices[4];
  for (int v = 0; v < 4; v++) {
    vertices[v].x = in[v].position[0];
    vertices[v].y = in[v].position[1];
    vertices[v].z = in[v].position[2];
    vertices[v].w = in[v].position[3];
    vertices[v].count = 0;
  }
  // Clipping a convex quad against four sides can add a vertex per side, so four entries would not
  // be enough.
  fe_vertex clipped[fe_clip_rect_room(4)];
  int32_t n = 0;
  const double r[4] = {rect->origin.x, rect->origin.y, rect->size.width, rect->size.height};
  fe_clip_polygon_rect(vertices, 4, clipped, &n, r);
  double b[4];
  fe_vertex_array_bounds(b, clipped, n);
  const DXRect bounds = DXRectMake(b[0], b[1], b[2], b[3]);
  const DXRect area = DXRectIntegral(DXRectIntersection(bounds, *rect));
  const float x0 = float(area.origin.x), y0 = float(area.origin.y);
  const float x1 = float(area.origin.x + area.size.width), y1 = float(area.origin.y + area.size.height);
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const float p0[2] = {in[0].position[0], in[0].position[1]};
  const float e1[2] = {in[1].position[0] - p0[0], in[1].position[1] - p0[1]};
  const float e3[2] = {in[3].position[0] - p0[0], in[3].position[1] - p0[1]};
  // A corner is p0 + fa e1 + fb e3: the edges need not be at right angles
  // (a skew or an uneven scale under a rotation), so the pair is solved for.
  const double det = double(e1[0]) * e3[1] - double(e1[1]) * e3[0];
  for (int v = 0; v < 4; v++) {
    fe_vertex_struct &o = out[v];
    std::memset(&o, 0, sizeof o);
    o.position[0] = corners[v][0];
    o.position[1] = corners[v][1];
    o.n_texcoords = 1;
    const double d[2] = {double(corners[v][0]) - p0[0], double(corners[v][1]) - p0[1]};
    // A zero det means the edges are parallel or empty. Both factors are then 0, and each corner
    // takes the texture coordinate of vertex 0.
    const float fa = det != 0 ? float((d[0] * e3[1] - d[1] * e3[0]) / det) : 0;
    const float fb = det != 0 ? float((double(e1[0]) * d[1] - double(e1[1]) * d[0]) / det) : 0;
    for (int k = 0; k < 2; k++)
      o.texcoord[0][k] = in[0].texcoord[0][k] + (in[1].texcoord[0][k] - in[0].texcoord[0][k]) * fa +
                         (in[3].texcoord[0][k] - in[0].texcoord[0][k]) * fb;
    o.texcoord[0][2] = 0;
    o.texcoord[0][3] = 1;
  }
}
