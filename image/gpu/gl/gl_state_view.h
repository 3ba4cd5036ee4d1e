#ifndef HELVIN_IMAGE_GPU_GL_GL_STATE_VIEW_H
#define HELVIN_IMAGE_GPU_GL_GL_STATE_VIEW_H

// The shadow of one GL context's bindings, so that redundant binds are not
// issued. Every value with all bits set means "not yet read"; a view starts
// with every byte 0xFF. A view refers to a saved record that keeps what the
// context held before the first change (a view may be its own saved record).

#include <cstdint>
#include <cstring>

constexpr int FE_GL_TRACKED_UNITS = 16;
constexpr uint32_t FE_GL_UNREAD = 0xFFFFFFFFu;

struct fe_gl_state_view {
  fe_gl_state_view *saved;
  int8_t n_units;  // texture units tracked
  uint32_t seed;   // the global seed the bindings were checked against
  uint32_t program[2];  // the bound program per binding kind: 0 vertex, 1 fragment
  uint32_t texture[FE_GL_TRACKED_UNITS];
};

// Every byte 0xFF, then the saved-record reference.
inline void fe_gl_state_view_init(fe_gl_state_view *view, fe_gl_state_view *saved) {
  std::memset(static_cast<void *>(view), 0xFF, sizeof *view);
  view->saved = saved;
}

#endif
