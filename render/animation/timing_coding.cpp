// The wire record of media timing records, the checks a record from
// another process must pass, and the printout.

#include <cmath>

#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/animation/timing.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

const char *Timing::check() const {
  // Speed 0 stops time and a negative speed runs it backwards; both map
  // soundly. Infinite speeds give 0 * infinity durations.
  if (!std::isfinite(speed_)) return "timing speed is infinite or NaN";
  // Every cycle position divides by the duration; +infinity is one
  // endless cycle.
  if (!(duration_ > 0)) return "timing duration is zero, negative or NaN";
  // 0 means no repeat; +infinity repeats for ever.
  if (!(repeat_ >= 0)) return "timing repeat is negative or NaN";
  if (!std::isfinite(begin_time_)) return "timing begin time is infinite or NaN";
  if (!std::isfinite(time_offset_)) return "timing time offset is infinite or NaN";
  return nullptr;
}

void Timing::encode(Encoder &e) {
  const double end = (flags() & kFlagEndTimeCached) ? end_time_ : 0.0;
  e.encode_int16(flags());
  e.encode_int32(float_to_bits(speed_));
  e.encode_int64(double_to_bits(double(duration_)));
  e.encode_int32(float_to_bits(repeat_));
  e.encode_int64(double_to_bits(begin_time_));
  e.encode_int64(double_to_bits(time_offset_));
  e.encode_int64(double_to_bits(end));
}

Ref<Timing> Timing::decode(Decoder &d) {
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  const uint16_t flags = d.decode_int16();
  timing->speed_ = bits_to_float(d.decode_int32());
  timing->duration_ = float(bits_to_double(d.decode_int64()));
  timing->repeat_ = bits_to_float(d.decode_int32());
  timing->begin_time_ = bits_to_double(d.decode_int64());
  timing->time_offset_ = bits_to_double(d.decode_int64());
  d.decode_int64();  // the sender's cached end time: computed again here
  if (d.error()) return nullptr;
  timing->change_flags(uint16_t(flags & ~kFlagEndTimeCached), 0);
  if (const char *reason = timing->check()) d.drop(reason);
  return timing;
}

void Timing::show(int indent, uint32_t) const {
  x_log("(timing");
  if (begin_time_ != 0) show_newline(indent + 1), x_log("(beginTime %f)", begin_time_);
  if (std::isfinite(duration_)) show_newline(indent + 1), x_log("(duration %g)", double(duration_));
  if (autoreverses()) show_newline(indent + 1), x_log("(autoreverses true)");
  if (fills_forwards() || fills_backwards()) {
    const char *mode = fills_forwards() && fills_backwards() ? "both" : fills_forwards() ? "forwards" : "backwards";
    show_newline(indent + 1), x_log("(fillMode %s)", mode);
  }
  if (speed_ != 1) show_newline(indent + 1), x_log("(speed %g)", double(speed_));
  if (time_offset_ != 0) show_newline(indent + 1), x_log("(timeOffset %f)", time_offset_);
  if (repeat_ != 0) {
    show_newline(indent + 1);
    x_log("(%s %g)", (flags() & kFlagRepeatDuration) ? "repeatDuration" : "repeatCount", double(repeat_));
  }
  x_log(")");
}

}  // namespace LV::Render
