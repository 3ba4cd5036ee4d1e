// The render record of an emitter layer (type 6): the emitter's parameters
// and its tree of cells. The particles live in an EmitterState shared by
// every record of the same client layer in a render context; each frame
// update steps them to the frame time.
#pragma once

#include <cstdint>

#include "render/layers/emitter_cell.h"
#include "render/layers/emitter_state.h"
#include "render/layers/layer_subclass.h"
#include "render/objects/array.h"

namespace LV::Render {

class Decoder;

class EmitterLayer : public LayerSubclass {
 public:
  enum : uint16_t { kFlagPreservesDepth = 1 };
  // The eleven floats.
  enum Parameter {
    kBirthRate = 0,
    kLifetime,
    kPositionX,
    kPositionY,
    kZPosition,
    kSizeWidth,
    kSizeHeight,
    kDepth,
    kVelocity,
    kScale,
    kSpin,
    kParameterCount
  };

  // Zero-filled; null when memory runs out.
  static Ref<EmitterLayer> new_emitter();
  // Reads the record (after its type byte); null on error.
  static Ref<EmitterLayer> decode(Decoder &decoder);

  uint64_t layer_id() const { return layer_id_; }
  void set_layer_id(uint64_t id) { layer_id_ = id; }
  Array *cells() const { return cells_.get(); }
  // False (nothing changed) for a tree deeper than kMaxEmitterCellDepth.
  bool set_cells(Array *cells);
  LVAtom shape() const { return shape_; }
  LVAtom mode() const { return mode_; }
  LVAtom render_mode() const { return render_mode_; }
  void set_shape(LVAtom a) { shape_ = a; }
  void set_mode(LVAtom a) { mode_ = a; }
  void set_render_mode(LVAtom a) { render_mode_ = a; }
  float *parameters() { return params_; }
  const float *parameters() const { return params_; }
  float parameter(int i) const { return params_[i]; }
  uint32_t seed() const { return seed_; }
  void set_seed(uint32_t seed) { seed_ = seed; }
  // The particles (lock the state to read them); null before commit_layer.
  EmitterState *state() const { return state_.get(); }
  // A state made for this record alone (no key), for stepping a record
  // that is not committed.
  bool make_state();
  // A state exists and holds live particles.
  bool is_active() const;

  Ref<LayerSubclass> copy() override;
  void commit_layer(Context *context, Layer *layer, Handle *handle) override;
  // Steps the particles to the frame time; whether the emitter is active.
  bool update(Layer *layer, double time) override;
  bool has_depth() override { return flags() & kFlagPreservesDepth; }
  bool get_bounds(DXRect *out) override;
  bool get_volume(Volume *out) override;
  bool keypath_is_object(KeyPath key_path) override;
  Object *get_keypath_object(KeyPath key_path) override;
  void set_keypath_object(KeyPath key_path, Object *object) override;
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer, double **result) override;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values) override;
  void visit_subclass(LayerSubclassVisitor &visitor) override;

  Type type() const override { return kTypeEmitter; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  EmitterLayer() : LayerSubclass(kTypeEmitter) {}

  uint64_t layer_id_ = 0;
  Ref<EmitterState> state_;
  Ref<Array> cells_;
  LVAtom shape_ = 0;
  LVAtom mode_ = 0;
  LVAtom render_mode_ = 0;
  float params_[kParameterCount] = {};
  uint32_t seed_ = 0;
};

// The particle step of a frame: the state's particles advanced to the
// frame time under the record's cells and parameters (the caller holds the
// state's lock). Whether the emitter is active.
bool emitter_step(EmitterLayer &layer, EmitterState &state, double time);

}  // namespace LV::Render
