// The base behaviour of render animations.

#include "render/animation/animation.h"

namespace LV::Render {

double animation_minimum_frame_interval = 0;

// The animation owns its key path word, so it is freed here as well as on replacement.
Animation::~Animation() { key_path_free(&identifier_); }

void Animation::set_identifier(KeyPath key_path) {
  key_path_free(&identifier_);
  identifier_ = key_path;
}

bool Animation::is_time_dependent(double) { return true; }

// With an interval of 0.5 and a speed of 2, the candidate is t + 1 in parent time. A zero interval
// asks for t itself.
void Animation::next_time(double t, double *next) {
  double m = frame_interval_;
  if (animation_minimum_frame_interval > m) m = animation_minimum_frame_interval;
  double candidate = t;
  if (m != 0) candidate = t + m * (timing_ ? timing_->speed() : 1.0f);
  // The second test is true only for NaN, which would otherwise lose every comparison and never be
  // replaced.
  if (candidate < *next || !(*next == *next)) *next = candidate;
}

bool Animation::validate(Layer *) { return timing_ != nullptr; }

void Animation::was_added(Handle *, size_t) {}

void Animation::was_removed(Handle *) {}

void Animation::detach_source() {}

bool is_animation_type(uint32_t type) {
  switch (type) {
    case kTypeBasicAnimation:
    case kTypeGroupAnimation:
    case kTypeKeyframeAnimation:
    case kTypeMatchMoveAnimation:
    case kTypeTransitionAnimation:
      return true;
    default:
      return false;
  }
}

}  // namespace LV::Render
