// Property animations: the render animations that drive one key path of a
// layer. The evaluator gives them the eased progress of the current cycle;
// they read the values they need from the model layer or the presentation
// copy and write the result into the copy through the layer's key-path
// property access. Numeric values travel as Vectors of doubles (a number
// 1 value, a point or size 2, a rectangle or colour 4, an affine transform
// 6, a 3D transform 16); other values are blended as objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/animation/animation.h"
#include "render/animation/function.h"
#include "render/objects/key_path.h"

namespace LV::Render {

// A value read as doubles: up to 16 in place, more on the heap (freed with
// the record).
struct AnimationValues {
  AnimationValues() = default;
  AnimationValues(const AnimationValues &) = delete;
  AnimationValues &operator=(const AnimationValues &) = delete;
  ~AnimationValues();

  static constexpr size_t kCapacity = 16;
  double buffer[kCapacity];
  double *values = buffer;
  size_t count = 0;
};

class PropertyAnimation : public Animation {
 public:
  KeyPath property() const { return property_; }
  Function *function() const { return function_.get(); }
  // Takes the key path word over (the caller gives it up).
  void set_property(KeyPath key_path);
  void set_function(Function *function);

  // Valid with a timing and a non-empty key path.
  bool validate(Layer *layer) override;

  // out[i] = a[i] + fraction × (b[i] − a[i]) for count values.
  virtual void interpolate_vector(size_t count, double *out, const double *a, const double *b, float fraction) const;

  // The doubles of a value: a render Layer gives its current value of the
  // animated key path, a Vector its values (into the caller's buffer of
  // capacity doubles when they fit, else into a new heap block through
  // *result, which the caller frees when it differs from its buffer; only
  // the first capacity values without result); anything else 0 values.
  size_t animation_value(const Object *value, size_t capacity, double *buffer, double **result) const;
  // The same into a record.
  void read_value(const Object *value, AnimationValues *out) const;

  // Writes the value between a and b (b null: a) at the progress into the
  // layer, with the cumulative step of the iteration taken from the first
  // value (autoreversing) or the last value, and the value function when
  // one is set. first and last hold first_count and last_count doubles; a
  // step shorter than n values is not taken.
  void set(Layer *layer, size_t n, const double *a, const double *b, const double *first, size_t first_count,
           const double *last, size_t last_count, double progress, int32_t iteration) const;

 protected:
  PropertyAnimation(Type type, uint16_t flags) : Animation(type, flags) {}
  ~PropertyAnimation() override;

  // The property part of the wire record: key path, function.
  void encode_property(Encoder &encoder) const;
  bool decode_property(Decoder &decoder);
  void show_fields(int indent, uint32_t flags) const override;

 private:
  KeyPath property_ = 0;
  Ref<Function> function_;
};

}  // namespace LV::Render
