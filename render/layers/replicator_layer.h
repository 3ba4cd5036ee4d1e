// The render record of a replicator layer (type 29). Frame updates show the
// layer's sublayers max(count, 1) times: instance k at the layer's time
// minus k × delay, under the instance transform applied k times, tinted by
// the instance colour with the four offsets added k times (each component
// held to 0-1 after every step).
#pragma once

#include <cstdint>

#include "render/layers/layer_subclass.h"
#include "render/objects/vector.h"

namespace LV::Render {

class Decoder;

class ReplicatorLayer : public LayerSubclass {
 public:
  // The nine floats from the delay on: delay, colour (4), offsets (4).
  enum Parameter { kDelay = 0, kColor = 1, kRedOffset = 5, kGreenOffset = 6, kBlueOffset = 7, kAlphaOffset = 8 };

  // Count 1, no transform, delay 0, white, zero offsets; null when memory
  // runs out.
  static Ref<ReplicatorLayer> new_replicator();
  // Reads the record (after its type byte); null on error.
  static Ref<ReplicatorLayer> decode(Decoder &decoder);

  int32_t instance_count() const { return count_; }
  void set_instance_count(int32_t count) { count_ = count; }
  // Null means the identity.
  Vector *instance_transform() const { return transform_.get(); }
  void set_instance_transform(Vector *transform);
  float instance_delay() const { return params_[kDelay]; }
  const float *instance_color() const { return params_ + kColor; }
  const float *color_offsets() const { return params_ + kRedOffset; }
  float *parameters() { return params_; }
  const float *parameters() const { return params_; }

  Ref<LayerSubclass> copy() override;
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer, double **result) override;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values) override;
  // Replicators draw nothing of their own.
  void visit_subclass(LayerSubclassVisitor &visitor) override;

  Type type() const override { return kTypeReplicator; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  ReplicatorLayer() : LayerSubclass(kTypeReplicator) {}

  int32_t count_ = 1;
  Ref<Vector> transform_;
  float params_[9] = {0, 1, 1, 1, 1, 0, 0, 0, 0};
};

// A count from a double the way instanceCount writes take it: floor(v) +
// 0.5 truncated, held to the 32-bit range (NaN gives 0).
int32_t saturating_instance_count(double value);

}  // namespace LV::Render
