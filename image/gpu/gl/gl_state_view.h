#ifndef HELVIN_IMAGE_GPU_GL_GL_STATE_VIEW_H
#define HELVIN_IMAGE_GPU_GL_GL_STATE_VIEW_H

// The shadow of one GL context's state that the back end changes (active
// texture unit, rectangle texturing per unit, rectangle texture bindings,
// program enables and bindings), so that redundant GL calls are skipped.
// Every value with all bits set means "not yet read"; a view starts with
// every byte 0xFF. A view refers to a saved record that receives every value
// the first time it is read, so that it keeps what the context held before
// the first change (a view may be its own saved record).

#include <cstdint>
#include <cstring>

#include "platform/dizuzi/gl/dxl.h"

constexpr int FE_GL_TRACKED_UNITS = 32;
constexpr uint32_t FE_GL_UNREAD = 0xFFFFFFFFu;

// Program-enable bits.
enum : uint8_t {
  FE_GL_VERTEX_ENABLED = 1,
  FE_GL_FRAGMENT_ENABLED = 2,
  FE_GL_VERTEX_UNREAD = 4,
  FE_GL_FRAGMENT_UNREAD = 8,
};

struct fe_gl_state_view {
  fe_gl_state_view *saved;
  int8_t active_unit;    // negative: not yet read
  int8_t n_units;        // texture units; below 1: not yet read
  int8_t program_units;  // texture image units programs can sample
  uint8_t program_enables;
  uint32_t seed;  // the global seed the bindings were checked against
  uint32_t rect_enables;
  uint32_t rect_enables_unread;
  uint32_t program[2];  // the bound program per kind: 0 vertex, 1 fragment
  uint32_t texture[FE_GL_TRACKED_UNITS];  // the rectangle texture bound per unit
};

// Every byte 0xFF, then the saved-record reference.
inline void fe_gl_state_view_init(fe_gl_state_view *view, fe_gl_state_view *saved) {
  std::memset(static_cast<void *>(view), 0xFF, sizeof *view);
  view->saved = saved;
}

void fe_gl_active_texture(fe_gl_state_view *view, DXLContextObj gl_context, int unit);
void sync_active_texture(fe_gl_state_view *view, DXLContextObj gl_context);
void fe_gl_bind_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context, uint32_t name);
uint32_t fe_gl_texture_binding_RECT(fe_gl_state_view *view, DXLContextObj gl_context);
void sync_texture_binding(fe_gl_state_view *view, DXLContextObj gl_context, bool force);
void fe_gl_enable_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context);
void fe_gl_disable_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context);
void sync_texture_enable(fe_gl_state_view *view, DXLContextObj gl_context);
void fe_gl_enable_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind);
void fe_gl_disable_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind);
void sync_program_enable_(fe_gl_state_view *view, DXLContextObj gl_context, int kind, unsigned gl_target);
uint32_t fe_gl_program_binding(fe_gl_state_view *view, DXLContextObj gl_context, int kind);
// The binding of a non-rectangle target, queried from GL every time.
uint32_t _fe_gl_texture_binding(fe_gl_state_view *view, DXLContextObj gl_context, unsigned gl_target);
// Puts back, through the view, every value the saved record has read.
void fe_gl_state_restore(fe_gl_state_view *saved, fe_gl_state_view *view, DXLContextObj gl_context);

#endif
