/*
 * Keeps one list of drawing states for the whole process and lends them to views. An acquire call
 * returns a state with its mutex already locked, and the caller unlocks it when the drawing is
 * done. The list lock guards the links, and under it state mutexes are only tried, never waited
 * for, so a long draw can't stall another view's search. Collecting and destroying unlink states
 * under the list lock but tear them down after it is released.
 */
#include "layer/hosts/view_state.h"

#include <vector>

namespace LV {

namespace {

std::mutex state_lock;
ViewState *state_list = nullptr;

void push(ViewState *s) {
  s->next = state_list;
  state_list = s;
}

// Destroys an unlinked state whose mutex the caller holds.
void destroy(ViewState *s) {
  if (s->gl_context) {
    DXLContextObj previous = DXLGetCurrentContext();
    DXLSetCurrentContext(s->gl_context);
    LVRenderOGLDestroy(s->renderer);
    s->fences.destroy();
    // If the dying context was the current one, the thread is left with none instead of a context
    // about to be released.
    DXLSetCurrentContext(previous == s->gl_context ? nullptr : previous);
  } else {
    LVRenderOGLDestroy(s->renderer);
  }
  if (s->owns_context) {
    DXLReleaseContext(s->gl_context);
    DXLReleasePixelFormat(s->pixel_format);
  }
  // A std::mutex must not be destroyed while locked, so it is unlocked before the delete; the
  // state is already off the list, so no search can find it in between.
  s->mutex.unlock();
  delete s;
}

// A new OpenGL state owning a context made for it; null on failure.
ViewState *new_gl_state(bool variant, DXLContextObj share) {
  std::vector<int32_t> attributes = {kDXLPFAColorSize,  32, kDXLPFAAccelerated, kDXLPFANoRecovery,
                                     kDXLPFAAllowOfflineRenderers, kDXLPFADoubleBuffer};
  if (variant) attributes.push_back(kDXLPFAVariant);
  // The zero ends the attribute list, so optional attributes have to be pushed before it.
  attributes.push_back(0);
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  if (DXLChoosePixelFormat(attributes.data(), &format, &count) != kDXLNoError || !format) return nullptr;
  DXLContextObj context = nullptr;
  if (DXLCreateContext(format, share, &context) != kDXLNoError || !context) {
    DXLReleasePixelFormat(format);
    return nullptr;
  }
  DXLEnable(context, kDXLCESwapRectangle);
  LVRenderOGLRef renderer = LVRenderOGLNew_(&kLVRenderDXLCallbacks, context, format, 0);
  if (!renderer) {
    DXLReleaseContext(context);
    DXLReleasePixelFormat(format);
    return nullptr;
  }
  auto *s = new ViewState;
  s->kind = kViewStateOpenGL;
  s->variant = variant;
  s->gl_context = context;
  s->pixel_format = format;
  s->owns_context = true;
  s->renderer = renderer;
  DXLContextObj previous = DXLGetCurrentContext();
  DXLSetCurrentContext(context);
  s->fences.create(context);
  DXLSetCurrentContext(previous);
  return s;
}

}  // namespace

ViewState *view_state_acquire_software() {
  std::lock_guard<std::mutex> hold(state_lock);
  for (ViewState *s = state_list; s; s = s->next)
    if (s->kind == kViewStateSoftware && s->mutex.try_lock()) return s;
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  if (!renderer) return nullptr;
  auto *s = new ViewState;
  s->renderer = renderer;
  // Locked before it is listed, so no other thread can take the new state ahead of this caller.
  s->mutex.lock();
  push(s);
  return s;
}

ViewState *view_state_acquire_gl(uint32_t seed, bool variant, uint32_t display, uint32_t features) {
  DXLContextObj share = nullptr;
  {
    std::lock_guard<std::mutex> hold(state_lock);
    for (ViewState *s = state_list; s; s = s->next)
      if (s->kind == kViewStateOpenGL && s->variant == variant && s->view_seed == seed && s->mutex.try_lock())
        return s;
    for (ViewState *s = state_list; s; s = s->next) {
      if (s->kind != kViewStateOpenGL || s->variant != variant) continue;
      // Noted even for a state that is busy or doesn't fit, so the last one of this variant in the
      // list becomes the one to share with.
      share = s->gl_context;
      // Only bit 0x200 of the features counts: 0x300 matches 0x200, but 0x100 does not.
      if ((s->display == 0 || s->display == display) && (s->features & 0x200) == (features & 0x200) &&
          s->mutex.try_lock())
        return s;
    }
  }
  // Made outside the list's lock (making a context takes a while); the
  // state to share with stays alive as long as the list holds it, and
  // states leave the list only under that lock with their own mutex held,
  // so it is retained first.
  if (share) {
    std::lock_guard<std::mutex> hold(state_lock);
    bool alive = false;
    for (ViewState *s = state_list; s && !alive; s = s->next) alive = s->gl_context == share;
    share = alive ? DXLRetainContext(share) : nullptr;
  }
  ViewState *s = new_gl_state(variant, share);
  DXLReleaseContext(share);
  if (!s) return nullptr;
  s->mutex.lock();
  std::lock_guard<std::mutex> hold(state_lock);
  push(s);
  return s;
}

void view_states_collect(double now, LVRenderUpdateRef update) {
  std::vector<ViewState *> dead;
  {
    std::lock_guard<std::mutex> hold(state_lock);
    for (ViewState **link = &state_list; *link;) {
      ViewState *s = *link;
      // With now at 10.0, a state collected at 9.95 and used at 9.5 is skipped; one collected at
      // 9.8 is taken. The try_lock comes last so that a state rejected by its times is not left
      // locked.
      if (!s->owns_context || !(now - s->last_collect >= 0.1 || now - s->last_use >= 1.0) || !s->mutex.try_lock()) {
        link = &s->next;
        continue;
      }
      if (now - s->last_use >= 1.0) {
        *link = s->next;
        // The link stays where it is, as it now points at the successor, and the mutex stays held
        // until destroy unlocks it.
        dead.push_back(s);
        continue;
      }
      DXLContextObj previous = DXLGetCurrentContext();
      DXLSetCurrentContext(s->gl_context);
      LVRenderOGLCollect(s->renderer, update);
      DXLSetCurrentContext(previous);
      s->last_collect = now;
      s->mutex.unlock();
      link = &s->next;
    }
  }
  for (ViewState *s : dead) destroy(s);
}

void view_states_destroy_idle() {
  std::vector<ViewState *> dead;
  {
    std::lock_guard<std::mutex> hold(state_lock);
    for (ViewState **link = &state_list; *link;) {
      ViewState *s = *link;
      // Idle times and context ownership don't matter here, so software states go too; only those
      // in use stay.
      if (!s->mutex.try_lock()) {
        link = &s->next;
        continue;
      }
      *link = s->next;
      dead.push_back(s);
    }
  }
  for (ViewState *s : dead) destroy(s);
}

int view_states_count() {
  std::lock_guard<std::mutex> hold(state_lock);
  int n = 0;
  for (ViewState *s = state_list; s; s = s->next) n++;
  return n;
}

}  // namespace LV
