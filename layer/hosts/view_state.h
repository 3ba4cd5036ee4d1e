// Drawing states of views: compositor renderers shared by every view,
// each used by one view at a time under its own mutex. Views on this
// platform draw with software rasteriser states.
#pragma once

#include <cstdint>
#include <mutex>

#include "helvin/LVRenderOGL.h"

namespace LV {

struct ViewState {
  ViewState *next = nullptr;
  std::mutex mutex;  // held by the view drawing with it
  LVRenderOGLRef renderer = nullptr;
  uint32_t view_seed = 0;  // the view drawn last (0: none)
  uint32_t features = 0;
  uint32_t pending_seed = 0;
  uint32_t retired_seed = 1;
  double last_use = 0, last_collect = 0;
};

// A software state, locked: a free one, else a new one; null when no
// renderer can be made.
ViewState *view_state_acquire_software();
// Destroys every state that can be locked at once (the last view went).
void view_states_destroy_idle();

}  // namespace LV
