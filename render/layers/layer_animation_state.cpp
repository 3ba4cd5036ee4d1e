// Whether a render layer or its animations change with time, and when the
// next frame is needed for them.

#include <cmath>

#include "render/animation/animation.h"
#include "render/layers/layer.h"

namespace LV::Render {

// The layer's own timing is tested against the parent's time and rate, t and r, its animations
// against the local u and q. Flags add up over both, while next_time receives a single time on the
// parent's clock, INFINITY when nothing is due.
uint32_t Layer::is_animating(double t, double r, double u, double q, double *next_time) const {
  uint32_t flags = 0;
  double next = INFINITY;
  Timing *own = timing();
  if (own) {
    if (own->begin_time() > t && r != 0) {
      next = own->begin_time();
      flags |= kAnimatingLater;
    } else if (own->end_time() > t && r != 0) {
      const double end = own->end_time();
      // A finite duration with a nonzero repeat asks for a frame 1e-6 ahead of the next begin;
      // failing that, a finite end counts unless the timing fills forwards.
      if (std::isfinite(own->duration()) && own->repeat() != 0) {
        next = own->next_begin_time(t) - 1e-6;
        flags |= kAnimatingLater;
      } else if (std::isfinite(end) && !own->fills_forwards()) {
        next = end;
        flags |= kAnimatingLater;
      }
    }
  }

  double candidate = INFINITY;
  const Array *list = animations_.get();
  // An array of plain values has no objects to inspect, so it counts as empty.
  const uint32_t count = list && !list->holds_values() ? list->count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    Object *object = list->object_at(i);
    if (!object || !is_animation_type(object->type())) continue;
    auto *animation = static_cast<Animation *>(object);
    Timing *timing = animation->timing();
    const uint16_t aflags = animation->flags();
    if (!(aflags & Animation::kFlagEnabled) || !timing) continue;
    if (timing->begin_time() > u && q != 0) {
      flags |= kAnimatingLater;
      // The earliest begin wins: at u = 3, begins of 7 and 5 leave 5.
      if (timing->begin_time() < candidate) candidate = timing->begin_time();
      if (timing->fills_backwards()) flags |= kAnimatingFills;
    } else if (u < timing->end_time()) {
      flags |= (aflags & Animation::kFlagBuiltinProperty) ? kAnimatingBuiltin : kAnimatingOther;
      if (aflags & Animation::kFlagNeedsRedisplay) flags |= kAnimatingRedisplay;
      if (q != 0 && animation->is_time_dependent(q)) animation->next_time(u, &candidate);
    } else if (timing->fills_forwards()) {
      flags |= kAnimatingFills;
    }
  }
  // The candidate is in local time, so it must be mapped to parent time before it can be compared
  // with next.
  if (std::isfinite(candidate)) {
    if (own) candidate = own->inverse_map_time(candidate, t);
    if (candidate < next) next = candidate;
  }
  if (next_time) *next_time = next;
  return flags;
}

}  // namespace LV::Render
