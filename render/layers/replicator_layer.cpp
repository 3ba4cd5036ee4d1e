// Replicator layer records.

#include "render/layers/replicator_layer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/property_components.h"

namespace LV::Render {
namespace {

// Reads and writes a replicator's parameters by interned atom, and carries the record through
// copies and the wire. One set of atoms, made on first use, turns a property name into the count,
// the transform or a slot of the nine-float array, and both property methods choose their case
// from it. The transform is a reference-counted Vector that copies share, so a whole-matrix write
// puts a new one in its place. encode and decode must keep the same field order, because the
// record carries no field names.
LVAtom atom_of(const char *name) { return LVInternAtomWithCString(name, true); }

struct ReplicatorAtoms {
  LVAtom count = atom_of("instanceCount");
  LVAtom transform = atom_of("instanceTransform");
  LVAtom color = atom_of("instanceColor");
  LVAtom delay = atom_of("instanceDelay");
  LVAtom red = atom_of("instanceRedOffset");
  LVAtom green = atom_of("instanceGreenOffset");
  LVAtom blue = atom_of("instanceBlueOffset");
  LVAtom alpha = atom_of("instanceAlphaOffset");

  // The parameter index of a one-value property, -1 for others.
  int index_of(LVAtom a) const {
    if (a == delay) return ReplicatorLayer::kDelay;
    if (a == red) return ReplicatorLayer::kRedOffset;
    if (a == green) return ReplicatorLayer::kGreenOffset;
    if (a == blue) return ReplicatorLayer::kBlueOffset;
    if (a == alpha) return ReplicatorLayer::kAlphaOffset;
    return -1;
  }
};

const ReplicatorAtoms &atoms() {
  // Interned on the first call; C++ runs the initialisation of a local static once even when
  // threads arrive together.
  static const ReplicatorAtoms a;
  return a;
}

}  // namespace

int32_t saturating_instance_count(double value) {
  // 2.7 becomes 2.5 here and truncates to 2. NaN is unequal to itself, which the next line uses to
  // catch it. The range tests must come before the cast, because converting an out-of-range double
  // to int32_t is undefined.
  const double v = std::floor(value) + 0.5;
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

Ref<ReplicatorLayer> ReplicatorLayer::new_replicator() {
  return Ref<ReplicatorLayer>::adopt(new (std::nothrow) ReplicatorLayer);
}

void ReplicatorLayer::set_instance_transform(Vector *transform) {
  if (transform_.get() != transform) transform_ = Ref<Vector>(transform);
}

Ref<LayerSubclass> ReplicatorLayer::copy() {
  Ref<ReplicatorLayer> r = new_replicator();
  if (!r) return nullptr;
  r->set_flags(flags());
  r->count_ = count_;
  // Both records now share the Vector; a later whole-matrix write to one of them leaves the
  // other's transform as it was.
  r->transform_ = transform_;
  std::memcpy(r->params_, params_, sizeof params_);
  return r;
}

size_t ReplicatorLayer::get_property(size_t count, const LVAtom *a, size_t capacity, double *buffer,
                                     double **result) {
  // Room for four is asked for whatever the property, so even the one-value count is refused below
  // that; the 16 values of a whole transform are tested separately.
  if (count == 0 || capacity < 4) return 0;
  const ReplicatorAtoms &r = atoms();
  *result = buffer;
  if (a[0] == r.count) {
    if (count != 1) return 0;
    buffer[0] = count_;
    return 1;
  }
  if (a[0] == r.transform) {
    // The first atom is used up here and the rest name a part of the matrix.
    if (count > 1) return get_transform_property(transform_.get(), count - 1, a + 1, buffer);
    if (capacity < 16) return 0;
    const LVTransform3D m = transform_ ? transform_->transform() : LVTransform3DIdentity;
    std::memcpy(buffer, &m, 16 * sizeof(double));
    return 16;
  }
  if (count != 1) return 0;
  if (a[0] == r.color) {
    for (int i = 0; i < 4; ++i) buffer[i] = params_[kColor + i];
    return 4;
  }
  const int index = r.index_of(a[0]);
  if (index < 0) return 0;
  buffer[0] = params_[index];
  return 1;
}

void ReplicatorLayer::set_property(size_t count, const LVAtom *a, bool additive, size_t n, const double *values) {
  if (count == 0) return;
  const ReplicatorAtoms &r = atoms();
  if (a[0] == r.transform) {
    if (count > 1) {
      if (Ref<Vector> v = set_transform_property(transform_.get(), count - 1, a + 1, additive, n, values))
        set_instance_transform(v.get());
      return;
    }
    if (n != 16) return;
    LVTransform3D m;
    std::memcpy(&m, values, sizeof m);
    // Without a current transform the addend stands alone, which equals joining it to the
    // identity.
    if (additive && transform_) m = LVTransform3DConcat(transform_->transform(), m);
    // A new Vector is built because copies may hold the old one; if memory runs out, the old
    // transform stays.
    if (Ref<Vector> v = Vector::new_vector(16, reinterpret_cast<const double *>(&m))) set_instance_transform(v.get());
    return;
  }
  if (count != 1) return;
  if (a[0] == r.count) {
    if (n == 1) count_ = saturating_instance_count(values[0]);
    return;
  }
  if (a[0] == r.color) {
    if (n == 4)
      for (int i = 0; i < 4; ++i) params_[kColor + i] = float(values[i]);
    return;
  }
  const int index = r.index_of(a[0]);
  // Index 5, for example, writes the red offset. An unknown atom (-1) or a value count other than
  // one changes nothing.
  if (index >= 0 && n == 1) params_[index] = float(values[0]);
}

void ReplicatorLayer::visit_subclass(LayerSubclassVisitor &) {}

void ReplicatorLayer::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_int32(uint32_t(count_));
  e.encode_object(transform_.get());
  for (float p : params_) e.encode_float32(p);
}

Ref<ReplicatorLayer> ReplicatorLayer::decode(Decoder &d) {
  Ref<ReplicatorLayer> r = new_replicator();
  if (!r) {
    d.set_error();
    return nullptr;
  }
  r->set_flags(d.decode_int16());
  r->count_ = int32_t(d.decode_int32());
  Ref<Object> transform = d.decode_object(kTypeVector);
  // leak gives up the reference without releasing it and adopt takes it over, so the count stays
  // balanced.
  r->transform_ = Ref<Vector>::adopt(static_cast<Vector *>(transform.leak()));
  for (float &p : r->params_) p = d.decode_float32();
  // Errors are looked at once, after the last field; on failure r releases what it already holds.
  if (d.error()) return nullptr;
  return r;
}

void ReplicatorLayer::show(int, uint32_t) const { x_log("(replicatorLayer %d)", int(count_)); }

}  // namespace LV::Render
