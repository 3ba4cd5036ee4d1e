// The time arithmetic of media timing records.

#include "render/animation/timing.h"

namespace LV::Render {

// Works out how long a timing runs in its parent's time, caches its end, finds the next cycle and
// maps local times back.
double Timing::active_duration() const {
  if (speed_ == 0) return INFINITY;
  const float k = speed_ == 1 ? 1.0f : 1.0f / std::fabs(speed_);
  if (flags() & kFlagRepeatDuration) return double(repeat_) * k;
  double d = double(duration_) * k;
  if (autoreverses()) d *= 2;
  // Duration 2 at speed 2 with autoreverse and repeat 3 gives 2 × 0.5 × 2 × 3 = 6.
  if (repeat_ > 0) d *= repeat_;
  return d;
}

// The setters do not clear the cached flag, so set all values before the first call.
double Timing::end_time() {
  if (flags() & kFlagEndTimeCached) return end_time_;
  // Concurrent first calls store the same value.
  end_time_ = begin_time_ + active_duration();
  change_flags(kFlagEndTimeCached, 0);
  return end_time_;
}

double Timing::next_begin_time(double t) {
  if (speed_ == 0) return t;
  if (!(t >= begin_time_)) return begin_time_;
  double a = (t - begin_time_) * speed_ + time_offset_;
  const double d = duration_;
  if (std::isfinite(d) && d > 0) a = (std::floor(a / d) + 1) * d - 1e-6;
  const double next = (a - time_offset_) / speed_ + begin_time_;
  const double last = end_time() - 1e-6;
  return last < next ? last : next;
}

// parent selects the cycle in which the local time is placed.
double Timing::inverse_map_time(double t, double parent) const {
  map_local_to_active(&t, parent);
  map_active_to_parent(&t, parent);
  return t;
}

}  // namespace LV::Render
