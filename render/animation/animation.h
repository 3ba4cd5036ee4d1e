// The base of render animations: the fields and operations that layers and
// handles rely on (timing, identifier, ordering, flags, validation and the
// add and remove hooks, frame scheduling). The kinds add their records and
// evaluation.
#pragma once

#include <cstdint>

#include "render/objects/key_path.h"
#include "render/objects/object.h"
#include "render/animation/timing.h"
#include "render/objects/vector.h"

namespace LV::Render {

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

  // Whether the animation changes with time when its parent time runs at
  // the rate; the base: always.
  virtual bool is_time_dependent(double rate);
  // Lowers *next to the frame time this animation needs after parent time
  // t.
  virtual void next_time(double t, double *next);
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

 protected:
  explicit Animation(Type type, uint16_t flags = 0) : Object(type, flags) {}
  ~Animation() override;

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
