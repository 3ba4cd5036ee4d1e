// The render record of an emitter cell (type 7): one kind of particle, its
// 29 float parameters, image, timing and the cells its particles emit in
// turn. Cells are plain render objects, not layer kinds.
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"
#include "render/animation/timing.h"
#include "render/objects/array.h"
#include "render/objects/object.h"
#include "render/objects/vector.h"

namespace LV::Render {

class Decoder;

// How deep cells may nest under a layer (a top-level cell is depth 1);
// deeper trees are refused when read and when built.
inline constexpr int kMaxEmitterCellDepth = 8;

class EmitterCell : public Object {
 public:
  enum Parameter {
    kBirthRate = 0,
    kLifetime,
    kLifetimeRange,
    kEmissionLatitude,
    kEmissionLongitude,
    kEmissionRange,
    kVelocity,
    kVelocityRange,
    kXAcceleration,
    kYAcceleration,
    kZAcceleration,
    kScale,
    kScaleRange,
    kScaleSpeed,
    kSpin,
    kSpinRange,
    kRed,
    kGreen,
    kBlue,
    kAlpha,
    kRedRange,
    kGreenRange,
    kBlueRange,
    kAlphaRange,
    kRedSpeed,
    kGreenSpeed,
    kBlueSpeed,
    kAlphaSpeed,
    kMinificationFilterBias,
    kParameterCount
  };
  enum : uint16_t { kFlagEnabled = 1 };

  // Zero-filled; null when memory runs out.
  static Ref<EmitterCell> new_cell();
  // Reads the record (after its type byte); null on error. A tree deeper
  // than kMaxEmitterCellDepth is dropped.
  static Ref<EmitterCell> decode(Decoder &decoder);

  LVAtom name() const { return name_; }
  void set_name(LVAtom name) { name_ = name; }
  Object *contents() const { return contents_.get(); }
  void set_contents(Object *contents) { contents_ = Ref<Object>(contents); }
  Vector *contents_rect() const { return contents_rect_.get(); }
  void set_contents_rect(Vector *rect) { contents_rect_ = Ref<Vector>(rect); }
  Array *sub_cells() const { return sub_cells_.get(); }
  // Also records the depth of the tree below; false (nothing changed) when
  // the tree would be too deep or would hold this cell.
  bool set_sub_cells(Array *cells);
  Timing *timing() const { return timing_.get(); }
  void set_timing(Timing *timing) { timing_ = Ref<Timing>(timing); }
  float *parameters() { return params_; }
  const float *parameters() const { return params_; }
  float parameter(int i) const { return params_[i]; }
  bool enabled() const { return flags() & kFlagEnabled; }
  uint8_t minification_filter() const { return uint8_t((flags() >> 1) & 3); }
  uint8_t magnification_filter() const { return uint8_t((flags() >> 3) & 3); }
  // Levels of cells from this one down (1 without sub-cells).
  int depth() const { return depth_; }

  // Shares contents, rectangle and timing; copies the sub-cells.
  Ref<EmitterCell> copy() const;

  Type type() const override { return kTypeEmitterCell; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 private:
  EmitterCell() : Object(kTypeEmitterCell) {}

  LVAtom name_ = 0;
  int depth_ = 1;
  Ref<Object> contents_;
  Ref<Vector> contents_rect_;
  Ref<Array> sub_cells_;
  Ref<Timing> timing_;
  float params_[kParameterCount] = {};
};

// Every cell of the array copied with EmitterCell::copy (null elements
// skipped); null for a null or empty array or when memory runs out.
Ref<Array> emitter_cells_copy(const Array *cells);
// The depth of the deepest cell tree in the array (0 for none).
int emitter_cells_depth(const Array *cells);
// The parameter index of a cell property atom, -1 for others (the colour
// has none).
int cell_atom_param_index(LVAtom atom);
// The cell a key atom names in the array: a name atom finds the first cell
// of that name, an index atom its element; null otherwise.
EmitterCell *emitter_find_cell(const Array *cells, LVAtom key);

}  // namespace LV::Render
