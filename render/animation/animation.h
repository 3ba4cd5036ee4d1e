// The base of render animations: the fields and operations that layers and
// handles rely on (timing, identifier, ordering, flags, validation and the
// add and remove hooks, frame scheduling), the mapping of parent time to
// the eased progress of the current cycle, and the base part of every
// kind's wire record. The kinds (render/animation/) add their records and
// apply themselves to a layer's presentation copy through the evaluator
// (render/animation/evaluator.h).
#pragma once

#include <cstdint>

#include "render/objects/key_path.h"
#include "render/objects/object.h"
#include "render/animation/timing.h"
#include "render/objects/vector.h"

namespace LV::Render {

class AnimationEvaluator;
class Decoder;
class Handle;
class Layer;

// Bounds every animation's frame interval from below; 0 unless set.
extern double animation_minimum_frame_interval;

class Animation : public Object {
 public:
  // Animation flags, in the object flags.
  enum : uint16_t {
    kFlagEnabled = 0x0001,
    kFlagAdditive = 0x0002,
    kFlagCumulative = 0x0004,
    kFlagRemovedOnCompletion = 0x0008,
    kFlagBuiltinProperty = 0x0010,  // animates a built-in render property
    kFlagNeedsRedisplay = 0x0020,   // more than recompositing
    kFlagSecondPass = 0x0040,
    // 0x0080 to 0x0400 belong to each kind.
  };

  Timing *timing() const { return timing_.get(); }
  Vector *timing_function() const { return timing_function_.get(); }
  // The key under which the animation was added (empty inside a group).
  KeyPath identifier() const { return identifier_; }
  uint32_t sequence_number() const { return sequence_number_; }
  float frame_interval() const { return frame_interval_; }

  void set_timing(Timing *timing) { set_ref(timing_, timing); }
  void set_timing_function(Vector *function) { set_ref(timing_function_, function); }
  // Takes the key path word over (the caller gives it up).
  void set_identifier(KeyPath key_path);
  void set_sequence_number(uint32_t number) { sequence_number_ = number; }
  void set_frame_interval(float interval) { frame_interval_ = interval; }

  // Parent time *t to the progress 0..1 of the current cycle, eased by the
  // timing function when it holds exactly 4 values; *iteration gets the
  // cycle count (a forward and backward run counts once). False without a
  // timing and when the timing is not in effect at *t. A timing whose
  // duration is not above 0 gives progress 1.
  bool map_time(double *t, int32_t *iteration = nullptr) const;
  // Progress back to parent time, in the cycle of the frame at parent
  // time `parent`.
  double inverse_map_time(double progress, double parent) const;

  // Whether the animation changes with time when its parent time runs at
  // the rate; the base: always.
  virtual bool is_time_dependent(double rate);
  // Lowers *next to the frame time this animation needs after parent time
  // t.
  virtual void next_time(double t, double *next);
  // Writes the animation's value at the progress and iteration into the
  // evaluator's presentation copy; the base does nothing.
  virtual void apply(AnimationEvaluator &evaluator, double progress, int32_t iteration);
  // Whether the animation can run against the layer; the base: when it has
  // a timing.
  virtual bool validate(Layer *layer);
  // Told when the animation enters a handle's list (at the position) and
  // when it leaves it.
  virtual void was_added(Handle *handle, size_t position);
  virtual void was_removed(Handle *handle);
  // Transition animations drop the source layer they show; others have
  // none.
  virtual void detach_source();

  // "(" the type name, the base fields, show_fields, ")".
  void show(int indent, uint32_t flags) const override;

 protected:
  explicit Animation(Type type, uint16_t flags = 0) : Object(type, flags) {}
  ~Animation() override;

  // The base part of the wire record: flags, identifier, timing, timing
  // function, frame interval, add sequence number. decode_base drops the
  // record (Decoder::drop) when the frame interval or the timing
  // function cannot be run with; false when the stream failed.
  void encode_base(Encoder &encoder) const;
  bool decode_base(Decoder &decoder);
  // The kind's own lines of the printout.
  virtual void show_fields(int indent, uint32_t flags) const;

 private:
  template <class T>
  static void set_ref(Ref<T> &field, T *value) {
    if (field.get() != value) field = Ref<T>(value);
  }

  float frame_interval_ = 0;
  Ref<Timing> timing_;
  Ref<Vector> timing_function_;
  KeyPath identifier_ = 0;
  uint32_t sequence_number_ = 0;
};

// Whether records of the type are animations.
bool is_animation_type(uint32_t type);

}  // namespace LV::Render
