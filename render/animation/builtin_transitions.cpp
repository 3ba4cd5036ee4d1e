// The seven built-in transitions, made entirely of layers: the old state
// (the animation's source) and the new state (the layer being shown) are
// copied, moved, faded, or turned in 3D as the faces of a cube or the two
// sides of a card, and grouped under one new layer that carries the
// lighting filter. The compositor draws the result like any other layer.
// Coordinates are the render tree's: y grows upwards, so "fromBottom"
// starts below.

#include <cmath>
#include <cstring>
#include <mutex>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/transition.h"
#include "render/animation/transition_animation.h"
#include "render/layers/layer.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace LV::Render {
namespace {

constexpr double kPi = 3.14159265358979323846;

#define LV_ATOM(name)                                                \
  LVAtom atom_##name() {                                             \
    static const LVAtom atom = LVInternAtomWithCString(#name, true); \
    return atom;                                                     \
  }
LV_ATOM(moveIn)
LV_ATOM(push)
LV_ATOM(reveal)
LV_ATOM(cube)
LV_ATOM(alignedCube)
LV_ATOM(flip)
LV_ATOM(alignedFlip)
LV_ATOM(fromLeft)
LV_ATOM(fromRight)
LV_ATOM(fromTop)
LV_ATOM(fromBottom)
LV_ATOM(inputAmount)
#undef LV_ATOM

// The identity with m34 = numerator / denominator, or the identity alone
// when that is not a finite number (an empty face, an amount of 0).
LVTransform3D perspective(double numerator, double denominator) {
  LVTransform3D m = LVTransform3DIdentity;
  const double m34 = numerator / denominator;
  if (denominator != 0 && std::isfinite(m34)) m.m34 = m34;
  return m;
}

// The "inputAmount" of the animation's filter; 3 without one.
double depth_amount(const TransitionAnimation &a) {
  const Filter *f = a.filter();
  return f ? f->get_float_input(atom_inputAmount(), 3.0) : 3.0;
}

Ref<Vector> transform_vector(const LVTransform3D &t) {
  double v[16];
  std::memcpy(v, &t, sizeof v);
  return Vector::new_vector(16, v);
}

// A cube face's turn: every layer in a cube transition of the same
// progress and face size turns its faces by the same transforms, so the
// last few made are kept, process-wide, by what they were made from, and
// one vector serves all those faces (vectors do not change once made).
class FaceTurns {
 public:
  Ref<Vector> get(double r, double angle, bool about_y) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry &e : entries_) {
      if (e.vector && same(e.r, r) && same(e.angle, angle) && e.about_y == about_y) return Ref<Vector>(e.vector);
    }
    LVTransform3D f = LVTransform3DMakeTranslation(0, 0, -r);
    f = LVTransform3DConcat(f, LVTransform3DMakeRotation(angle, about_y ? 0 : 1, about_y ? 1 : 0, 0));
    f = LVTransform3DConcat(f, LVTransform3DMakeTranslation(0, 0, r));
    Ref<Vector> v = transform_vector(f);
    if (!v) return v;
    Entry &e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    if (e.vector) e.vector->unref();
    e = Entry{r, angle, about_y, static_cast<Vector *>(v->ref())};
    return v;
  }

 private:
  static constexpr unsigned kEntries = 4;
  struct Entry {
    double r = 0, angle = 0;
    bool about_y = false;
    Vector *vector = nullptr;  // one reference
  };
  // The same bits: a cached turn must be the one these inputs make.
  static bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  std::mutex mutex_;
  Entry entries_[kEntries];
  unsigned next_ = 0;
};

// Made once and never destroyed: render threads may still turn faces
// while the process ends.
FaceTurns &face_turns() {
  static FaceTurns *const turns = new FaceTurns;
  return *turns;
}

// The layer's transform as a 3D transform (a 6-value affine one
// widened); false when it has none.
bool own_transform(const Layer &layer, LVTransform3D *out) {
  const Vector *v = layer.transform();
  if (!v) return false;
  if (v->count() == 16) {
    std::memcpy(out, v->values(), sizeof *out);
    return true;
  }
  if (v->count() == 6) {
    const double *a = v->values();
    *out = LVTransform3DIdentity;
    out->m11 = a[0], out->m12 = a[1], out->m21 = a[2], out->m22 = a[3], out->m41 = a[4], out->m42 = a[5];
    return true;
  }
  return false;
}

// Groups the layers (references passed in) under one new layer; see
// Layer::composite.
Ref<Layer> group(Ref<Layer> a, Ref<Layer> b, bool force) {
  Layer *layers[2] = {a.leak(), b.leak()};
  return Layer::composite(layers, 2, force);
}

// A copy of the state that loses its timing; null without a state.
Ref<Layer> face_copy(Layer *state) {
  if (!state) return nullptr;
  Ref<Layer> copy = Layer::copy_layer(*state);
  if (copy) copy->set_timing(nullptr);
  return copy;
}

// Makes the face a copy of the state (as face_copy does) in its own
// storage; false when memory runs out.
bool refresh_face(Layer *face, const Layer &state) {
  if (!face->refresh_copy(state, true)) return false;
  face->set_timing(nullptr);
  return true;
}

// The group of the last frame when it was left free to be made over (see
// TransitionAnimation::kept_result) and holds as many faces as this
// frame's: the caller makes its faces over in order.
Ref<Layer> free_group(TransitionAnimation &a, uint32_t faces) {
  Ref<Layer> group = std::move(a.free_result());
  const Array *sublayers = group ? group->sublayers() : nullptr;
  if (!sublayers || sublayers->count() != faces) return nullptr;
  return group;
}

// Gives the group the lighting filters and keeps it for the next frame;
// finish_group gives it its sublayer transform first (the vector it holds
// when that has the same values).
void keep_group(TransitionAnimation &a, Layer *group) {
  group->set_filters(lighting_filters());
  a.kept_result() = Ref<Layer>(group);
}

void finish_group(TransitionAnimation &a, Layer *group, const LVTransform3D &x) {
  const Vector *held = group->sublayer_transform();
  if (!held || held->count() != 16 || std::memcmp(held->values(), &x, sizeof x) != 0)
    group->set_sublayer_transform(transform_vector(x).get());
  keep_group(a, group);
}

// The flip's group transform is made every frame: no inputs to compare.
void forget_transform_inputs(TransitionAnimation &a) {
  std::memset(a.kept_transform_inputs(), 0xFF, 4 * sizeof(double));
}

// Whether a group made over in place holds the sublayer transform made
// from these inputs (the same bits as last time); records them.
bool same_transform_inputs(TransitionAnimation &a, const Layer *group, bool made_over, const double (&inputs)[4]) {
  double *kept = a.kept_transform_inputs();
  const bool same = made_over && group->sublayer_transform() && std::memcmp(kept, inputs, sizeof inputs) == 0;
  std::memcpy(kept, inputs, sizeof inputs);
  return same;
}

// Moves and fades one state: the layer itself when nothing changes and it
// has no timing, else a copy without timing.
Ref<Layer> layer_apply(Layer *layer, double factor, double dx, double dy) {
  if (!layer) return nullptr;
  if (factor == 1 && dx == 0 && dy == 0 && !layer->timing()) return Ref<Layer>(layer);
  Ref<Layer> copy = face_copy(layer);
  if (!copy) return nullptr;
  if (factor != 1) copy->set_opacity(float(layer->opacity() * factor));
  if (dx != 0 || dy != 0) {
    const DXPoint p = layer->position();
    copy->set_position({p.x + dx, p.y + dy});
  }
  return copy;
}

// The card flip: one face at a time, the old state in the first half, the
// new one (turned on by half a turn more) in the second.
Ref<Layer> apply_flip_transition(TransitionAnimation &a, Layer *old_state, Layer *new_state, double t, bool aligned) {
  const LVAtom subtype = a.subtype() ? a.subtype() : atom_fromTop();
  Layer *state = old_state;
  if (t >= 0.5) {
    state = new_state;
    t += 1;
  }
  if (!state) return nullptr;
  Ref<Layer> result = free_group(a, 1);
  if (result && !refresh_face(result->sublayer_at(0), *state)) result = nullptr;
  if (!result) {
    Ref<Layer> face = face_copy(state);
    if (!face) return nullptr;
    Layer *faces[1] = {face.leak()};
    result = Layer::composite(faces, 1, true);
    if (!result) return nullptr;
  }
  const Layer *face = result->sublayer_at(0);
  double angle = t * kPi;
  if (subtype == atom_fromLeft() || subtype == atom_fromTop()) angle = -angle;
  const bool about_y = subtype == atom_fromLeft() || subtype == atom_fromRight();
  const DXRect b = face->bounds();
  const double w = b.size.width, h = b.size.height;
  const DXPoint p = face->position();
  const double z = aligned ? std::fabs(std::sin(angle)) * 0.5 * (about_y ? w : h) : 0;
  const LVTransform3D m = perspective(2, depth_amount(a) * (w + h));
  LVTransform3D x = LVTransform3DMakeTranslation(-p.x, -p.y, 0);
  x = LVTransform3DConcat(x, LVTransform3DMakeRotation(angle, about_y ? 0 : 1, about_y ? 1 : 0, 0));
  if (aligned) x = LVTransform3DConcat(x, LVTransform3DMakeTranslation(0, 0, z));
  x = LVTransform3DConcat(x, m);
  x = LVTransform3DConcat(x, LVTransform3DMakeTranslation(p.x, p.y, 0));
  finish_group(a, result.get(), x);
  forget_transform_inputs(a);
  return result;
}

// The cube turn: the two states as neighbouring faces of a cube turning
// about its centre.
Ref<Layer> apply_cube_transition(TransitionAnimation &a, Layer *old_state, Layer *new_state, double t, bool aligned) {
  const LVAtom subtype = a.subtype() ? a.subtype() : atom_fromTop();
  if (subtype == atom_fromBottom() || subtype == atom_fromRight()) {
    t = 1 - t;
    Layer *swap = old_state;
    old_state = new_state;
    new_state = swap;
  }
  DXRect u = DXRectNull;
  DXPoint sum = {0, 0};
  for (Layer *state : {old_state, new_state}) {
    if (!state) continue;
    u = DXRectUnion(u, state->bounds());
    sum.x += state->position().x;
    sum.y += state->position().y;
  }
  if (DXRectIsNull(u)) u = DXRect{{0, 0}, {0, 0}};
  const DXPoint c = {sum.x * 0.5, sum.y * 0.5};
  const double uw = u.size.width, uh = u.size.height;
  const bool about_y = subtype == atom_fromLeft() || subtype == atom_fromRight();
  const double r = -0.5 * (about_y ? uw : uh);
  const double z =
      aligned ? (std::cos(std::fabs((0.5 - t) * kPi / 2)) * 0.7071067811865476 - 0.5) * (about_y ? uw : uh) : 0;
  const LVTransform3D m = perspective(-2, depth_amount(a) * (uw + uh));

  // Turns a copy of the state (made, or made over in place) by its angle.
  auto turn = [&](Layer *face, double angle) {
    LVTransform3D own;
    if (own_transform(*face, &own)) {
      LVTransform3D f = LVTransform3DMakeTranslation(0, 0, -r);
      f = LVTransform3DConcat(f, LVTransform3DMakeRotation(angle, about_y ? 0 : 1, about_y ? 1 : 0, 0));
      f = LVTransform3DConcat(f, LVTransform3DMakeTranslation(0, 0, r));
      face->set_transform(transform_vector(LVTransform3DConcat(own, f)).get());
    } else {
      face->set_transform(face_turns().get(r, angle, about_y).get());
    }
    face->set_double_sided(false);
  };
  Layer *const states[2] = {old_state, new_state};
  const double angles[2] = {t * kPi / 2, (t - 1) * kPi / 2};
  const uint32_t count = uint32_t(old_state != nullptr) + uint32_t(new_state != nullptr);
  Ref<Layer> result = free_group(a, count);
  bool made_over = bool(result);
  for (uint32_t i = 0, n = 0; result && i < 2; ++i) {
    if (!states[i]) continue;
    Layer *face = result->sublayer_at(n++);
    if (refresh_face(face, *states[i]))
      turn(face, angles[i]);
    else
      result = nullptr;
  }
  if (!result) {
    Layer *faces[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
      Ref<Layer> face = face_copy(states[i]);
      if (face) turn(face.get(), angles[i]);
      faces[i] = face.leak();
    }
    result = Layer::composite(faces, 2, true);
    if (!result) return nullptr;
    made_over = false;
  }
  // The group transform changes only with the states' places and sizes
  // (and the depth correction): a group made over keeps it while those
  // stay.
  const double inputs[4] = {c.x, c.y, z, m.m34};
  if (same_transform_inputs(a, result.get(), made_over, inputs)) {
    keep_group(a, result.get());
    return result;
  }
  LVTransform3D x = LVTransform3DMakeTranslation(-c.x, -c.y, -z);
  x = LVTransform3DConcat(x, m);
  x = LVTransform3DConcat(x, LVTransform3DMakeTranslation(c.x, c.y, 0));
  finish_group(a, result.get(), x);
  return result;
}

// Move in, push and reveal.
Ref<Layer> apply_move_transition(const TransitionAnimation &a, LVAtom type, Layer *old_state, Layer *new_state,
                                 double t) {
  const LVAtom subtype = a.subtype() ? a.subtype() : atom_fromLeft();
  const DXRect b = new_state ? new_state->bounds() : DXRect{};
  const double w = b.size.width, h = b.size.height;
  double ax = 0, ay = 0, nx = 0, ny = 0;
  if (subtype == atom_fromLeft()) {
    ax = std::round(t * w);
    nx = ax - w;
  } else if (subtype == atom_fromRight()) {
    ax = -std::round(t * w);
    nx = ax + w;
  } else if (subtype == atom_fromBottom()) {
    ay = std::round(t * h);
    ny = ay - h;
  } else if (subtype == atom_fromTop()) {
    ay = -std::round(t * h);
    ny = ay + h;
  }
  const double new_factor = t < 0.5 ? 2 * t : 1;
  const double old_factor = t <= 0.5 ? 1 : 1 - 2 * (t - 0.5);
  if (type == atom_moveIn())
    return group(layer_apply(old_state, old_factor, 0, 0), layer_apply(new_state, new_factor, nx, ny), false);
  if (type == atom_push())
    return group(layer_apply(new_state, new_factor, nx, ny), layer_apply(old_state, old_factor, ax, ay), false);
  return group(layer_apply(new_state, new_factor, 0, 0), layer_apply(old_state, old_factor, ax, ay), false);
}

Ref<Layer> apply_builtin_transition(Layer *layer, TransitionAnimation *a, LVAtom type, float progress) {
  if (!a) return nullptr;
  Layer *source = a->source();
  const double t = progress;
  Ref<Layer> result;
  if (type == atom_cube() || type == atom_alignedCube()) {
    result = apply_cube_transition(*a, source, layer, t, type == atom_alignedCube());
  } else if (type == atom_flip() || type == atom_alignedFlip()) {
    result = apply_flip_transition(*a, source, layer, t, type == atom_alignedFlip());
  } else if (type == atom_moveIn() || type == atom_push() || type == atom_reveal()) {
    result = apply_move_transition(*a, type, source, layer, t);
  }
  if (result && result.get() != layer) result->set_timing(layer ? layer->timing() : nullptr);
  return result;
}

const TransitionCallbacks kBuiltinCallbacks = {nullptr, &apply_builtin_transition, nullptr, nullptr, nullptr};

}  // namespace

const TransitionCallbacks *builtin_transition_callbacks() { return &kBuiltinCallbacks; }

bool is_builtin_transition(LVAtom type) {
  return type && (type == atom_moveIn() || type == atom_push() || type == atom_reveal() || type == atom_cube() ||
                  type == atom_alignedCube() || type == atom_flip() || type == atom_alignedFlip());
}

}  // namespace LV::Render
