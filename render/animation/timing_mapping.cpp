// Media timing: parent time to active time to local time, and back.

#include <cmath>
#include <cstdint>

#include "render/animation/timing.h"

namespace LV::Render {
namespace {

// A cycle count as an unsigned integer, clamped into the type's range (a
// cycle count outside it comes only from extreme times).
uint32_t clamp_iteration(double q) {
  if (!(q > 0)) return 0;
  if (q >= 4294967295.0) return UINT32_MAX;
  return uint32_t(q);
}

}  // namespace

bool Timing::map_parent_to_active(double *t) {
  double time = *t;
  if (time < begin_time_ && !fills_backwards()) return false;
  const double end = end_time();
  if (!(time <= end) && !fills_forwards()) return false;
  const double last = end - 1e-6;
  if (time > last) time = last;
  if (time < begin_time_) time = begin_time_;
  *t = (time - begin_time_) * speed_ + time_offset_;
  return true;
}

void Timing::map_active_to_local(double *t, uint32_t *iteration) const {
  const double d = duration_;
  double q = 0;
  if (std::isfinite(d)) {
    if (!(d > 0)) {
      // No cycle to be inside of.
      *t = 0;
    } else if (*t < 0 || *t >= d) {
      q = std::floor(*t / d);
      *t -= q * d;
      if (autoreverses() && std::fmod(q, 2.0) != 0) *t = d - *t;
    }
  }
  if (iteration) *iteration = clamp_iteration(q);
}

bool Timing::map_time(double *t, uint32_t *iteration) {
  if (!map_parent_to_active(t)) return false;
  map_active_to_local(t, iteration);
  return true;
}

void Timing::map_local_to_active(double *t, double parent) const {
  const double d = duration_;
  if (!std::isfinite(d) || !(d > 0)) return;
  const double a = (parent - begin_time_) * speed_ + time_offset_;
  const double q = std::floor(a / d);
  if (autoreverses() && std::fmod(q, 2.0) != 0) *t = d - *t;
  *t += q * d;
}

void Timing::map_active_to_parent(double *t, double parent) const {
  if (speed_ == 0) {
    *t = parent;
    return;
  }
  *t = (*t - time_offset_) / speed_ + begin_time_;
}

}  // namespace LV::Render
