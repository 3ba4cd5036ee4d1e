// Media timing of render layers and render animations: when an object
// begins in its parent's time, how fast and how long it runs, how often it
// repeats, and whether it stays in effect outside its active interval.
//
// The timing flags live in the object flags. The time mapping runs parent
// time -> active time (begin time, speed, offset, fill) -> local time
// (the position inside the current simple cycle, with autoreverse), and
// back. The wire record and its checks are in render/animation/.
#pragma once

#include <cmath>
#include <cstdint>

#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

class Timing : public Object {
 public:
  enum : uint16_t {
    kFlagAutoreverses = 0x0001,
    kFlagFillsForwards = 0x0002,
    kFlagFillsBackwards = 0x0004,
    kFlagRepeatDuration = 0x0008,  // repeat is a duration, not a count
    kFlagEndTimeCached = 0x0010,
  };

  // Speed 1, infinite duration, no repeat, begin time and offset 0.
  Timing() : Object(kTypeTiming) {}

  float speed() const { return speed_; }
  float duration() const { return duration_; }
  float repeat() const { return repeat_; }
  double begin_time() const { return begin_time_; }
  double time_offset() const { return time_offset_; }
  // The values are set while the record is built, before it is shared.
  void set_speed(float speed) { speed_ = speed; }
  void set_duration(float duration) { duration_ = duration; }
  void set_repeat(float repeat) { repeat_ = repeat; }
  void set_begin_time(double time) { begin_time_ = time; }
  void set_time_offset(double offset) { time_offset_ = offset; }

  bool autoreverses() const { return flags() & kFlagAutoreverses; }
  bool fills_forwards() const { return flags() & kFlagFillsForwards; }
  bool fills_backwards() const { return flags() & kFlagFillsBackwards; }

  // The length of the active interval in parent time (infinite at speed 0).
  double active_duration() const;
  // Begin time plus active duration, computed once and cached.
  double end_time();
  // The parent time at which the next simple cycle after t begins.
  double next_begin_time(double t);
  // A local time back to the parent time of the frame at parent time
  // `parent`.
  double inverse_map_time(double t, double parent) const;

  // Parent time to active time; false when the object is not in effect at
  // *t (before its begin without fill backwards, after its end without
  // fill forwards). Times in effect are clamped into [begin, end - 1e-6].
  bool map_parent_to_active(double *t);
  // Active time to local time inside the current simple cycle; the
  // iteration counts each direction of an autoreversing cycle. A duration
  // that is not above 0 maps every time to 0.
  void map_active_to_local(double *t, uint32_t *iteration = nullptr) const;
  // The two in sequence; false when the first fails.
  bool map_time(double *t, uint32_t *iteration = nullptr);
  // The inverse steps, for the frame at parent time `parent`.
  void map_local_to_active(double *t, double parent) const;
  void map_active_to_parent(double *t, double parent) const;

  // Whether the values can be mapped without dividing by zero or running
  // on non-numbers: null when they can, else what is wrong.
  const char *check() const;
  // Reads a timing record (after its type byte); the cached end time on
  // the wire is not trusted and is computed again. A record that fails
  // check() is dropped (Decoder::drop).
  static Ref<Timing> decode(Decoder &decoder);

  Type type() const override { return kTypeTiming; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  float speed_ = 1;
  float duration_ = INFINITY;
  float repeat_ = 0;
  double begin_time_ = 0;
  double time_offset_ = 0;
  double end_time_ = 0;
};

}  // namespace LV::Render
