#include "layer/hosts/view_state.h"

namespace LV {

namespace {

std::mutex state_lock;
ViewState *state_list = nullptr;

}  // namespace

ViewState *view_state_acquire_software() {
  std::lock_guard<std::mutex> hold(state_lock);
  for (ViewState *s = state_list; s; s = s->next)
    if (s->mutex.try_lock()) return s;
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  if (!renderer) return nullptr;
  auto *s = new ViewState;
  s->renderer = renderer;
  s->mutex.lock();
  s->next = state_list;
  state_list = s;
  return s;
}

void view_states_destroy_idle() {
  std::lock_guard<std::mutex> hold(state_lock);
  for (ViewState **link = &state_list; *link;) {
    ViewState *s = *link;
    if (!s->mutex.try_lock()) {
      link = &s->next;
      continue;
    }
    *link = s->next;
    LVRenderOGLDestroy(s->renderer);
    s->mutex.unlock();
    delete s;
  }
}

}  // namespace LV
