// Shape layer records: copies, the stroke outline, bounds and hit tests,
// property access by atom and the wire record.

#include "render/layers/shape_layer.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "platform/dizuzi/geometry.h"
#include "render/objects/color_pack.h"

namespace LV::Render {
namespace {

// Keeps the fill and stroke parameters of a shape and derives from them, on demand, the stroked
// outline used for bounds and hit tests. stroke_path builds the outline and parks it in an atomic
// slot; setters that change its geometry go through invalidate_stroke_path, which empties the
// slot. copy hands an outline already built to the new record. Path and dashes are reached as
// objects by key path, colours and numbers as doubles by atom. The outline is not put on the wire,
// so a decoded record makes its own at first use.
LVAtom atom_of(const char *name) { return LVInternAtomWithCString(name, true); }

struct ShapeAtoms {
  LVAtom path = atom_of("path");
  LVAtom dash = atom_of("lineDashPattern");
  LVAtom fill = atom_of("fillColor");
  LVAtom stroke = atom_of("strokeColor");
  LVAtom width = atom_of("lineWidth");
  LVAtom miter = atom_of("miterLimit");
  LVAtom phase = atom_of("lineDashPhase");
};

const ShapeAtoms &atoms() {
  static const ShapeAtoms a;
  return a;
}

// The single atom of a one-component key path, or 0.
LVAtom single_atom(KeyPath key_path) {
  // The callers read 0 as "no match", so a longer key path that starts with path is not taken for
  // path itself.
  return key_path_count(&key_path) == 1 ? key_path_atom(&key_path, 0) : 0;
}

}  // namespace

Ref<ShapeLayer> ShapeLayer::new_shape() { return Ref<ShapeLayer>::adopt(new (std::nothrow) ShapeLayer); }

ShapeLayer::~ShapeLayer() {
  // The slot is a bare atomic pointer, not a Ref, so its reference has to be released by hand.
  if (Path *outline = outline_.load(std::memory_order_acquire)) outline->unref();
}

void ShapeLayer::set_path(Path *path) {
  // Setting the same path again keeps the outline already built.
  if (path_.get() == path) return;
  path_ = Ref<Path>(path);
  invalidate_stroke_path();
}

void ShapeLayer::set_fill_pattern(Object *pattern) {
  // Patterns, like colours, do not enter the stroker, so the outline stays valid.
  if (fill_pattern_.get() != pattern) fill_pattern_ = Ref<Object>(pattern);
}

void ShapeLayer::set_stroke_pattern(Object *pattern) {
  if (stroke_pattern_.get() != pattern) stroke_pattern_ = Ref<Object>(pattern);
}

void ShapeLayer::set_dash_pattern(Vector *dash) {
  if (dash_.get() == dash) return;
  dash_ = Ref<Vector>(dash);
  invalidate_stroke_path();
}

void ShapeLayer::set_line_width(double w) {
  line_width_ = w;
  invalidate_stroke_path();
}

void ShapeLayer::set_miter_limit(double m) {
  miter_limit_ = m;
  invalidate_stroke_path();
}

void ShapeLayer::set_dash_phase(double p) {
  dash_phase_ = p;
  invalidate_stroke_path();
}

void ShapeLayer::set_line_join(uint8_t join) {
  line_join_ = join;
  invalidate_stroke_path();
}

void ShapeLayer::set_line_cap(uint8_t cap) {
  line_cap_ = cap;
  invalidate_stroke_path();
}

void ShapeLayer::invalidate_stroke_path() {
  // The exchange hands the slot's reference to one caller only, so two calls at once cannot
  // release it twice.
  if (Path *outline = outline_.exchange(nullptr, std::memory_order_acq_rel)) outline->unref();
  // The geometry now differs from the source's, so the link must go; otherwise stroke_path could
  // offer the source an outline made from this record's new values.
  source_ = nullptr;
}

Path *ShapeLayer::install_outline(std::atomic<Path *> &slot, Path *outline) {
  Path *expected = nullptr;
  // The reference is taken before the pointer is published, because another thread may load it at
  // once. If it cannot be taken, nothing is installed.
  if (!outline->ref()) return nullptr;
  if (slot.compare_exchange_strong(expected, outline, std::memory_order_acq_rel)) return outline;
  // Another outline got there first, so the reference taken for the slot is given back. The failed
  // exchange has loaded the winner into expected.
  outline->unref();
  return expected;
}

Path *ShapeLayer::stroke_path() {
  if (Path *outline = outline_.load(std::memory_order_acquire)) return outline;
  if (!path_) return nullptr;
  std::vector<double> lengths;
  // An absent or empty dash vector leaves lengths empty, and the stroker then gets a count of 0
  // and a null pointer.
  if (dash_ && dash_->count() > 0) lengths.assign(dash_->values(), dash_->values() + dash_->count());
  Ref<Path> made = path_->stroke(line_width_, miter_limit_, line_cap_, line_join_, dash_phase_, lengths.size(),
                                 lengths.empty() ? nullptr : lengths.data(), 5.0);
  if (!made) return nullptr;
  // The record this one was copied from keeps the outline too, so that
  // its next copy finds it.
  if (ShapeLayer *src = source_.get())
    if (!src->outline_.load(std::memory_order_acquire)) install_outline(src->outline_, made.get());
  // made drops its own reference on return; the pointer handed back lives on through the one in
  // the slot, so an invalidation can end its life.
  return install_outline(outline_, made.get());
}

DXRect ShapeLayer::stroke_bounds() {
  // Tested first so that an unstroked shape does not build an outline.
  if (!stroked()) return DXRectNull;
  Path *outline = stroke_path();
  return outline ? outline->bounding_rect() : DXRectNull;
}

DXRect ShapeLayer::fill_bounds() { return path_ && filled() ? path_->bounding_rect() : DXRectNull; }

// A shape with neither fill nor stroke hands the union two null rectangles and still returns true.
bool ShapeLayer::get_bounds(DXRect *out) {
  *out = DXRectUnion(stroke_bounds(), fill_bounds());
  return true;
}

bool ShapeLayer::hit_test(Layer *, DXPoint point) {
  if (!path_) return false;
  // The fill is tried first since it needs no outline; a point it misses can still lie on the part
  // of the stroke outside the path.
  if (filled() && path_->contains(point, fill_rule_)) return true;
  if (!stroked()) return false;
  Path *outline = stroke_path();
  // The outline is tested under rule 0 whatever fill_rule_ says, as that rule applies to the
  // path's own interior.
  return outline && outline->contains(point, 0);
}

Ref<LayerSubclass> ShapeLayer::copy() {
  Ref<ShapeLayer> s = new_shape();
  if (!s) return nullptr;
  s->set_flags(flags());
  s->path_ = path_;
  s->fill_color_ = fill_color_;
  s->fill_pattern_ = fill_pattern_;
  s->stroke_color_ = stroke_color_;
  s->stroke_pattern_ = stroke_pattern_;
  s->line_width_ = line_width_;
  s->miter_limit_ = miter_limit_;
  s->dash_phase_ = dash_phase_;
  s->dash_ = dash_;
  s->fill_rule_ = fill_rule_;
  s->line_join_ = line_join_;
  s->line_cap_ = line_cap_;
  // This holds a reference, keeping the record alive until the copy's stroke geometry changes or
  // the copy goes.
  s->source_ = Ref<ShapeLayer>(this);
  // The copy's slot needs a reference of its own, since each record releases its outline
  // separately. If none can be taken, the slot stays empty and the outline is built when asked
  // for.
  if (Path *outline = outline_.load(std::memory_order_acquire))
    if (outline->ref()) s->outline_.store(outline, std::memory_order_release);
  return s;
}

bool ShapeLayer::keypath_is_object(KeyPath key_path) {
  const LVAtom a = single_atom(key_path);
  return a && (a == atoms().path || a == atoms().dash);
}

Object *ShapeLayer::get_keypath_object(KeyPath key_path) {
  const LVAtom a = single_atom(key_path);
  if (!a) return nullptr;
  if (a == atoms().path) return path_.get();
  if (a == atoms().dash) return dash_.get();
  return nullptr;
}

void ShapeLayer::set_keypath_object(KeyPath key_path, Object *object) {
  const LVAtom a = single_atom(key_path);
  if (!a) return;
  // The type is checked before the cast: an object of another type is ignored, while null clears
  // the path.
  if (a == atoms().path && (!object || object->type() == kTypePath)) {
    set_path(static_cast<Path *>(object));
  } else if (a == atoms().dash && (!object || object->type() == kTypeVector)) {
    set_dash_pattern(static_cast<Vector *>(object));
  }
}

size_t ShapeLayer::get_property(size_t count, const LVAtom *a, size_t capacity, double *buffer, double **result) {
  // Room for four is asked for whatever the property, so a line width read into a buffer of one
  // double returns 0.
  if (count != 1 || capacity < 4) return 0;
  const ShapeAtoms &s = atoms();
  *result = buffer;
  if (a[0] == s.fill || a[0] == s.stroke) {
    float rgba[4];
    float_color(a[0] == s.fill ? fill_color_ : stroke_color_, rgba, false);
    for (int i = 0; i < 4; ++i) buffer[i] = rgba[i];
    return 4;
  }
  if (a[0] == s.width) buffer[0] = line_width_;
  else if (a[0] == s.miter) buffer[0] = miter_limit_;
  else if (a[0] == s.phase) buffer[0] = dash_phase_;
  else return 0;
  return 1;
}

void ShapeLayer::set_property(size_t count, const LVAtom *a, bool, size_t n, const double *values) {
  if (count != 1) return;
  const ShapeAtoms &s = atoms();
  if (a[0] == s.fill || a[0] == s.stroke) {
    if (n != 4) return;
    // Four doubles go into 32 bits, so a colour read back can differ slightly from the one
    // written. A packed 0 counts as no colour, and then only a pattern can make the shape filled
    // or stroked.
    const uint32_t packed = pixel_color(values, false);
    if (a[0] == s.fill) fill_color_ = packed;
    else stroke_color_ = packed;
    return;
  }
  if (n != 1) return;
  // These go through the setters, not the fields, so that an outline built from the old value is
  // dropped.
  if (a[0] == s.width) set_line_width(values[0]);
  else if (a[0] == s.miter) set_miter_limit(values[0]);
  else if (a[0] == s.phase) set_dash_phase(values[0]);
}

void ShapeLayer::visit_subclass(LayerSubclassVisitor &visitor) { visitor.visit_subclass(this); }

void ShapeLayer::encode(Encoder &e) {
  e.encode_object(path_.get());
  e.encode_int32(fill_color_);
  e.encode_object(fill_pattern_.get());
  e.encode_int32(stroke_color_);
  e.encode_object(stroke_pattern_.get());
  // Doubles travel as their 64-bit patterns, which decode turns back without rounding.
  e.encode_int64(std::bit_cast<uint64_t>(line_width_));
  e.encode_int64(std::bit_cast<uint64_t>(miter_limit_));
  e.encode_int64(std::bit_cast<uint64_t>(dash_phase_));
  e.encode_object(dash_.get());
  e.encode_int8(fill_rule_);
  e.encode_int8(line_join_);
  e.encode_int8(line_cap_);
}

Ref<ShapeLayer> ShapeLayer::decode(Decoder &d) {
  Ref<ShapeLayer> s = new_shape();
  if (!s) {
    d.set_error();
    return nullptr;
  }
  Ref<Object> path = d.decode_object(kTypePath);
  s->path_ = Ref<Path>::adopt(static_cast<Path *>(path.leak()));
  // Fields are set directly, without the setters, as a fresh record has no outline to drop.
  s->fill_color_ = d.decode_int32();
  s->fill_pattern_ = d.decode_object(kTypePattern);
  s->stroke_color_ = d.decode_int32();
  s->stroke_pattern_ = d.decode_object(kTypePattern);
  s->line_width_ = std::bit_cast<double>(d.decode_int64());
  s->miter_limit_ = std::bit_cast<double>(d.decode_int64());
  s->dash_phase_ = std::bit_cast<double>(d.decode_int64());
  Ref<Object> dash = d.decode_object(kTypeVector);
  s->dash_ = Ref<Vector>::adopt(static_cast<Vector *>(dash.leak()));
  s->fill_rule_ = d.decode_int8();
  s->line_join_ = d.decode_int8();
  s->line_cap_ = d.decode_int8();
  // A failure in an earlier field is caught here, and s then releases the objects already read.
  if (d.error()) return nullptr;
  return s;
}

}  // namespace LV::Render
