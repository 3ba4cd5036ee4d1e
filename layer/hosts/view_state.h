// Drawing states of views: compositor renderers shared by every view, each
// used by one view at a time under its own mutex. A state draws with an
// OpenGL context bound to the view's surface (kind 0) or through the
// software rasteriser (kind 2); OpenGL states own their context and pixel
// format and are collected when idle.
#pragma once

#include <cstdint>
#include <mutex>

#include "helvin/LVRenderOGL.h"
#include "layer/hosts/gl_fences.h"
#include "platform/dizuzi/gl/dxl.h"

namespace LV {

enum : uint8_t { kViewStateOpenGL = 0, kViewStateSoftwareGL = 1, kViewStateSoftware = 2 };

struct ViewState {
  ViewState *next = nullptr;
  std::mutex mutex;  // held by the view drawing with it
  DXLContextObj gl_context = nullptr;
  DXLPixelFormatObj pixel_format = nullptr;
  bool variant = false;    // made for views with the pixel-format variant
  uint32_t view_seed = 0;  // the view drawn last (0: none)
  uint32_t change_counter = 0;
  uint32_t display = 0;
  uint32_t features = 0;
  LVRenderOGLRef renderer = nullptr;
  FenceRing fences;           // OpenGL states
  uint32_t pending_seed = 0;  // states without a GL context
  uint32_t retired_seed = 1;
  double last_use = 0, last_collect = 0;
  uint8_t kind = kViewStateSoftware;
  bool owns_context = false;
  int32_t swap_interval = -1;  // as last set (-1: never)
};

// A software state, locked: a free one, else a new one; null when no
// renderer can be made.
ViewState *view_state_acquire_software();
// A locked OpenGL state for a view: the one of the kind and variant that
// drew the view last (seed), else one bound to no display or to the
// view's whose renderer feature 0x200 matches `features`; else a new one
// with a context of its own sharing with the last such state seen. Null
// when none is free and none can be made.
ViewState *view_state_acquire_gl(uint32_t seed, bool variant, uint32_t display, uint32_t features);
// Collects the states owning a GL context that can be locked at once:
// those idle for a second or more are destroyed, others whose last
// collection is 0.1 s old or last use 1 s old have their renderer's
// caches collected. `now` is the media time of the frame.
void view_states_collect(double now, LVRenderUpdateRef update);
// Destroys every state that can be locked at once (the last view went).
void view_states_destroy_idle();
// For tests: the number of states.
int view_states_count();

}  // namespace LV
