// Match-move animations (type 23): a key path of the layer follows up to
// four points given in another layer's space, mapped through the frame's
// layer nodes. Without a timing a match-move applies at every time (it
// sorts with begin time 0 and is never mapped through a timing).
#pragma once

#include <cstdint>

#include "render/animation/animation.h"
#include "render/context/handle.h"
#include "render/objects/key_path.h"
#include "render/objects/vector.h"

namespace LV::Render {

// What n (1, 2 or 4) mapped points make of a layer of the size and anchor,
// shared by the client's evaluation and the render side's: the value of
// the key path (the point; the anchor's x along the segment; the anchor's
// bilinear point of the quadrilateral p0, p1, p2, p3) and, for "position"
// (transform not null), the transform that turns and scales the layer to
// the segment (each when asked; a layer without width is not scaled) or
// maps its bounds onto the quadrilateral. *has_transform says whether one
// was made.
struct MatchMoveGeometry {
  DXPoint value;
  bool has_transform = false;
  LVTransform3D transform;
};
MatchMoveGeometry match_move_geometry(const DXPoint *points, size_t n, DXSize size, DXPoint anchor, bool position,
                                      bool scale, bool rotation);

class MatchMoveAnimation : public Animation {
 public:
  enum : uint16_t {
    kFlagAppliesX = 0x0080,
    kFlagAppliesY = 0x0100,
    kFlagAppliesScale = 0x0200,
    kFlagAppliesRotation = 0x0400,
  };

  MatchMoveAnimation() : Animation(kTypeMatchMoveAnimation, 0) {}

  KeyPath property() const { return property_; }
  uint64_t source_layer_id() const { return source_layer_id_; }
  Vector *source_points() const { return source_points_.get(); }
  Handle *source_handle() const { return source_handle_.get(); }
  // Takes the key path word over (the caller gives it up).
  void set_property(KeyPath key_path);
  void set_source_layer_id(uint64_t id) { source_layer_id_ = id; }
  void set_source_points(Vector *points);

  static Ref<MatchMoveAnimation> decode(Decoder &decoder);

  Type type() const override { return kTypeMatchMoveAnimation; }
  void encode(Encoder &encoder) override;
  bool is_time_dependent(double rate) override;
  // Valid with a source id, a point and a key path; a key path other than
  // "position" waits for the second pass (after the frame transform).
  bool validate(Layer *layer) override;
  // Finds the source handle in the handle's context (made when missing)
  // and makes the handle depend on it; was_removed undoes both.
  void was_added(Handle *handle, size_t position) override;
  void was_removed(Handle *handle) override;
  // Lets go of the source handle when the handle is cut loose, so that two
  // layers following each other do not keep each other's handles alive.
  void detach_source() override;
  void apply(AnimationEvaluator &evaluator, double progress, int32_t iteration) override;

 protected:
  ~MatchMoveAnimation() override;
  void show_fields(int indent, uint32_t flags) const override;

 private:
  KeyPath property_ = 0;
  uint64_t source_layer_id_ = 0;
  Ref<Vector> source_points_;
  Ref<Handle> source_handle_;
};

}  // namespace LV::Render
