// The render animation base: time mapping to eased progress, the base part
// of the wire record and the printout.

#include <cmath>
#include <cstdint>

#include "render/animation/animation.h"
#include "render/animation/timing_function.h"
#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/key_path_text.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// A cycle count as a signed integer, clamped into the type's range.
int32_t clamp_iteration(double q) {
  // NaN fails equality with itself. It and values outside the range are handled before the cast,
  // which would be undefined for them.
  if (!(q == q)) return 0;
  if (q >= 2147483647.0) return INT32_MAX;
  if (q <= -2147483648.0) return INT32_MIN;
  return int32_t(q);
}

// The four control values of a timing function vector, or null.
const double *curve_of(const Vector *function) {
  // A vector of any other length counts as no curve, which leaves the progress linear.
  return function && function->count() == 4 ? function->values() : nullptr;
}

}  // namespace

bool Animation::map_time(double *t, int32_t *iteration) const {
  Timing *timing = timing_.get();
  // On success *t has become active time, and the steps below keep rewriting it in place: active
  // time, local time, linear progress, eased progress.
  if (!timing || !timing->map_parent_to_active(t)) return false;
  const double duration = timing->duration();
  if (iteration) {
    // The count must be taken from active time, before it is folded into one cycle. With a
    // duration of 2 and autoreverse, a cycle is 4, so active time 5 gives iteration 1.
    const double cycle = timing->autoreverses() ? duration * 2 : duration;
    *iteration = std::isfinite(cycle) && cycle > 0 ? clamp_iteration(std::floor(*t / cycle)) : 0;
  }
  // Written as a negation so that a NaN duration also ends here, before the division.
  if (!(duration > 0)) {
    *t = 1;
    return true;
  }
  timing->map_active_to_local(t);
  *t /= duration;
  // The last argument is 0.005 of local time expressed as progress, so a duration of 2 gives
  // 0.0025.
  if (const double *p = curve_of(timing_function_.get()))
    *t = LVMediaTimingFunctionSolve(p[0], p[1], p[2], p[3], *t, 0.005 / duration);
  return true;
}

// Undoes map_time in reverse order: the easing is inverted first, then progress is scaled to local
// time. Without a timing the parent time comes back unchanged.
double Animation::inverse_map_time(double progress, double parent) const {
  Timing *timing = timing_.get();
  if (!timing) return parent;
  const double duration = timing->duration();
  if (const double *p = curve_of(timing_function_.get()))
    progress = LVMediaTimingFunctionInvert(p[0], p[1], p[2], p[3], progress, 0.005 / duration);
  return timing->inverse_map_time(progress * duration, parent);
}

void Animation::apply(AnimationEvaluator &, double, int32_t) {}

// The order and widths here must match decode_base field by field, since nothing in the calls
// names the fields.
void Animation::encode_base(Encoder &e) const {
  e.encode_int16(flags());
  e.encode_keypath(identifier_);
  e.encode_object(timing_.get());
  e.encode_object(timing_function_.get());
  e.encode_int32(float_to_bits(frame_interval_));
  e.encode_int32(sequence_number_);
}

bool Animation::decode_base(Decoder &d) {
  change_flags(d.decode_int16(), 0);
  // The word held so far is freed before it is overwritten, or it would leak.
  key_path_free(&identifier_);
  identifier_ = d.decode_keypath();
  Ref<Object> timing = d.decode_object(kTypeTiming);
  // leak and adopt hand the decoded reference over without an extra count. The cast relies on
  // having asked the decoder for this type.
  timing_ = Ref<Timing>::adopt(static_cast<Timing *>(timing.leak()));
  Ref<Object> function = d.decode_object(kTypeVector);
  timing_function_ = Ref<Vector>::adopt(static_cast<Vector *>(function.leak()));
  frame_interval_ = bits_to_float(d.decode_int32());
  sequence_number_ = d.decode_int32();
  // Checked once after all the reads, so values from a failed stream are never judged or kept in
  // use.
  if (d.error()) return false;
  // A negative interval asks for frames in the past; infinities and NaN
  // schedule nothing sound.
  if (!(frame_interval_ >= 0) || !std::isfinite(frame_interval_)) d.drop("animation frame interval is negative, infinite or NaN");
  // Only a vector that will serve as a curve is checked; other lengths are not used for easing.
  if (const double *p = curve_of(timing_function_.get())) {
    for (int i = 0; i < 4; ++i) {
      if (!std::isfinite(p[i])) d.drop("animation timing function is infinite or NaN");
    }
  }
  return true;
}

void Animation::show(int indent, uint32_t flags) const {
  x_log("(%s", type_name(type()));
  if (const Timing *timing = timing_.get()) {
    show_newline(indent + 1);
    show_object(timing, indent + 1, flags);
  }
  if (const Vector *function = timing_function_.get()) {
    show_newline(indent + 1);
    x_log("(timingFunction ");
    show_object(function, indent + 1, flags);
    x_log(")");
  }
  // The virtual call lets each kind add its own lines before the closing parenthesis.
  show_fields(indent, flags);
  x_log(")");
}

void Animation::show_fields(int, uint32_t) const {}

}  // namespace LV::Render
