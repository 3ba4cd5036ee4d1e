// Match-move animations: following points of another layer, the source
// handle's life, the wire record and the printout.

#include "render/animation/match_move_animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/libsystem/log.h"
#include "platform/razador/string.h"
#include "render/animation/evaluator.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "render/layers/node_points.h"
#include "render/objects/key_path_text.h"
#include "toolkit/layer_atoms.h"

namespace LV::Render {
namespace {

// Makes a layer follow one, two or four points of another layer. was_added looks up the source by
// its id and registers the dependence; apply then maps the points from the source's node into the
// space of the animated property, lets match_move_geometry turn them into a position and perhaps a
// transform, and writes these to the presentation copy. Until was_added has found a source, and
// after was_removed or detach_source, apply does nothing.
bool is_position(KeyPath key) {
  return key_path_count(&key) == 1 && key_path_atom(&key, 0) == lv_atom::position;
}

// Sets a transform on the layer's "transform" key path.
void set_transform(Layer *layer, const LVTransform3D &t, bool additive) {
  KeyPath key = 0;
  key_path_set_atom(&key, lv_atom::transform);
  double v[16];
  // Relies on the transform being sixteen doubles laid out in the order m11 to m44.
  std::memcpy(v, &t, sizeof v);
  layer->set_keypath_value(key, additive, 16, v);
  key_path_free(&key);
}

}  // namespace

MatchMoveGeometry match_move_geometry(const DXPoint *p, size_t n, DXSize size, DXPoint anchor, bool position,
                                      bool scale, bool rotation) {
  MatchMoveGeometry g;
  g.value = n ? p[0] : DXPoint{0, 0};
  if (n == 2) {
    // Two points are the ends of an edge, and the value lies on it at the fraction anchor.x. For
    // (0, 0) and (30, 40) with anchor.x 0.5 it is (15, 20).
    g.value = {p[0].x + (p[1].x - p[0].x) * anchor.x, p[0].y + (p[1].y - p[0].y) * anchor.x};
    if (position && (scale || rotation)) {
      const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
      g.transform = rotation ? LVTransform3DMakeRotation(std::atan2(dy, dx), 0, 0, 1) : LVTransform3DIdentity;
      // A layer without width has no scale to match: the rotation alone.
      if (scale && size.width != 0 && std::isfinite(size.width)) {
        // The same edge is 50 long, so a layer 100 wide is scaled by 0.5 in both directions.
        const double s = std::hypot(dx, dy) / size.width;
        g.transform = LVTransform3DScale(g.transform, s, s, 1);
      }
      g.has_transform = true;
    }
  } else if (n == 4) {
    // Four points go round the shape: the edge p0 to p1 lies opposite p3 to p2. Corners (0, 0),
    // (10, 0), (10, 20) and (0, 20) with a centred anchor give e1 = (5, 0), e2 = (5, 20) and the
    // value (5, 10).
    const DXPoint e1 = {p[0].x + (p[1].x - p[0].x) * anchor.x, p[0].y + (p[1].y - p[0].y) * anchor.x};
    const DXPoint e2 = {p[3].x + (p[2].x - p[3].x) * anchor.x, p[3].y + (p[2].y - p[3].y) * anchor.x};
    g.value = {e1.x + (e2.x - e1.x) * anchor.y, e1.y + (e2.y - e1.y) * anchor.y};
    if (position) {
      DXPoint corners[4];
      // The position already carries the layer to g.value, so the corners are taken relative to
      // it; otherwise the offset would count twice. The scale and rotation choices play no part
      // with four points.
      for (int i = 0; i < 4; ++i) corners[i] = {p[i].x - g.value.x, p[i].y - g.value.y};
      Layer::compute_corner_matrix(&g.transform, corners, size, anchor);
      g.has_transform = true;
    }
  }
  return g;
}

MatchMoveAnimation::~MatchMoveAnimation() { key_path_free(&property_); }

void MatchMoveAnimation::set_property(KeyPath key_path) {
  // Takes over the key path it is given: the value is stored as it is and freed by the next call
  // or by the destructor.
  key_path_free(&property_);
  property_ = key_path;
}

void MatchMoveAnimation::set_source_points(Vector *points) {
  if (source_points_.get() != points) source_points_ = Ref<Vector>(points);
}

// The result comes from where the two layers are and not from the clock; apply ignores its
// progress and iteration.
bool MatchMoveAnimation::is_time_dependent(double) { return false; }

bool MatchMoveAnimation::validate(Layer *) {
  if (source_layer_id_ == 0 || !source_points_ || source_points_->count() < 1 || property_ == 0) return false;
  // Besides checking, this marks animations of other properties than position for the second pass.
  if (!is_position(property_)) change_flags(kFlagSecondPass, 0);
  return true;
}

void MatchMoveAnimation::was_added(Handle *handle, size_t) {
  Context *context = handle ? handle->context() : nullptr;
  if (!context) return;
  Handle *source = context->lookup_handle(source_layer_id_, true);
  // A layer that follows itself has nothing to follow (and holding its own
  // handle would keep it alive).
  if (!source || source == handle) return;
  source_handle_ = Ref<Handle>(source);
  handle->add_dependence(source);
}

void MatchMoveAnimation::was_removed(Handle *handle) {
  // The dependence must go while source_handle_ still names the source.
  if (handle && source_handle_) handle->remove_dependence(source_handle_.get());
  source_handle_ = nullptr;
}

// Leaves the dependence alone, and a later was_removed then has no handle to remove it with.
void MatchMoveAnimation::detach_source() { source_handle_ = nullptr; }

void MatchMoveAnimation::apply(AnimationEvaluator &e, double, int32_t) {
  LayerNode *node = e.node;
  LayerNode *source = source_handle_ ? source_handle_->node() : nullptr;
  if (!node || !source || !source_points_) return;
  const bool position = is_position(property_);
  // A position is expressed in the parent's space, other properties in the layer's own, so a root
  // layer without a parent cannot follow by position.
  LayerNode *target = position ? node->parent : node;
  if (!target) return;
  // Two numbers make a point and at most four points count: ten numbers give five pairs, of which
  // four are used. Three points describe neither an edge nor a quadrilateral and are left out.
  const size_t n = std::min<size_t>(source_points_->count() / 2, 4);
  if (n == 0 || n == 3) return;
  DXPoint p[4];
  for (size_t i = 0; i < n; ++i) p[i] = {source_points_->values()[2 * i], source_points_->values()[2 * i + 1]};
  MapPoints{n, p}.map(source, target);
  Layer *copy = e.presentation_layer();
  if (!copy) return;
  const bool additive = flags() & kFlagAdditive;
  const DXPoint anchor = position ? copy->anchor_point() : DXPoint{0.5, 0.5};
  const MatchMoveGeometry g = match_move_geometry(p, n, copy->bounds().size, anchor, position,
                                                  flags() & kFlagAppliesScale, flags() & kFlagAppliesRotation);
  // Written before the axis flags are looked at, so a transform can apply even when neither
  // coordinate does.
  if (g.has_transform) set_transform(copy, g.transform, additive);
  const DXPoint value = g.value;
  const bool x = flags() & kFlagAppliesX, y = flags() & kFlagAppliesY;
  if (!x && !y) return;
  double v[2] = {value.x, value.y};
  if (!x || !y) {
    double current[16];
    double *result = current;
    // The getter may point result at a buffer other than current, which then has to be freed on
    // both ways out.
    if (copy->get_keypath_value(property_, 16, current, &result) < 2) {
      if (result != current) free(result);
      return;
    }
    if (!x) v[0] = result[0];
    if (!y) v[1] = result[1];
    if (result != current) free(result);
  }
  copy->set_keypath_value(property_, additive, 2, v);
}

void MatchMoveAnimation::encode(Encoder &e) {
  encode_base(e);
  e.encode_keypath(property_);
  // Only the id is sent. The handle belongs to the process, and a decoded animation gets its own
  // in was_added.
  e.encode_int64(source_layer_id_);
  e.encode_object(source_points_.get());
}

Ref<MatchMoveAnimation> MatchMoveAnimation::decode(Decoder &d) {
  Ref<MatchMoveAnimation> a = Ref<MatchMoveAnimation>::adopt(new MatchMoveAnimation);
  if (!a->decode_base(d)) return nullptr;
  a->property_ = d.decode_keypath();
  a->source_layer_id_ = d.decode_int64();
  Ref<Object> points = d.decode_object(kTypeVector);
  a->source_points_ = Ref<Vector>::adopt(static_cast<Vector *>(points.leak()));
  if (d.error()) return nullptr;
  // The id and the points are not judged here; validate turns down a zero id or missing points.
  return a;
}

void MatchMoveAnimation::show_fields(int indent, uint32_t flags) const {
  show_newline(indent + 1);
  x_log("(keyPath ");
  Ref<MRString> text = key_path_copy_string(property_);
  // A key path without text prints as an empty entry.
  if (text) show_bqstring(text.get());
  x_log(")");
  show_newline(indent + 1);
  x_log("(sourceLayer 0x%llx)", static_cast<unsigned long long>(source_layer_id_));
  if (source_points_) {
    show_newline(indent + 1);
    x_log("(sourcePoints ");
    show_object(source_points_.get(), indent + 1, flags);
    x_log(")");
  }
}

}  // namespace LV::Render
