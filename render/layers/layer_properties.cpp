// Reading and writing render-layer properties by key path, as render
// animations do every frame: values pass as doubles in the caller's
// buffer; structured values are reached by component; named sublayers
// and filters are written through private copies, so records shared with
// other layers or with the committed tree never change in place.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/objects/color_pack.h"
#include "render/layers/layer.h"
#include "render/objects/property_components.h"
#include "render/objects/render_keys.h"

namespace LV::Render {
namespace {

// Dispatches on the first atom of a path: one atom selects a whole property, more select a
// component, a filter or a sublayer, and keys without a case go to the layer's subclass record.
// The value entry points unpack the KeyPath into an AtomCopy and call the atom-based reader or
// writer, which recurses into sublayers. Whole values are stored through set_one. Additive sums
// read the current value first, so the reader and set_one must agree on the layout of each key.
// Object reads use descend, which walks sublayers without copying them.
constexpr size_t kStackBytes = 4096;

void put_color(uint32_t packed, double *out) {
  float rgba[4];
  float_color(packed, rgba, false);
  for (int i = 0; i < 4; ++i) out[i] = rgba[i];
}

// Rectangles travel as two corners, not origin and size: origin (10, 20) with size 100 by 50
// becomes 10, 20, 110, 70. Adding the same amount to all four numbers therefore moves a rectangle
// without resizing it.
void put_rect(const DXRect &r, double *out) {
  out[0] = r.origin.x;
  out[1] = r.origin.y;
  out[2] = r.origin.x + r.size.width;
  out[3] = r.origin.y + r.size.height;
}

// Inverse of put_rect: 10, 20, 110, 70 gives back size 100 by 50. The two must change together.
DXRect rect_of(const double *v) { return DXRect{{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}}; }

// The rectangle a rect vector holds, the unit rectangle when absent.
DXRect unit_or(const Vector *rect) { return rect ? rect->rect() : DXRect{{0, 0}, {1, 1}}; }

// A code from a double: truncated, and 0 where no integer holds it.
uint8_t code_of(double v) { return v > -2147483648.0 && v < 2147483648.0 ? uint8_t(int32_t(v)) : 0; }

// Negative indices stand for no match and are caught before the cast, which would turn -1 into
// 4294967295.
Filter *filter_at(const Array *array, int64_t i) {
  return i < 0 ? nullptr : TypedArray<Filter>::at(array, uint32_t(i));
}

// Reading into a filter: its one-atom property.
size_t get_object_property(const Filter *filter, size_t count, const LVAtom *atoms, size_t capacity,
                           double *buffer) {
  // A null filter, as left by a failed name lookup, reads as no values.
  return filter ? filter->get_property(count, atoms, capacity, buffer) : 0;
}

// Writing into a filter: a filter shared with the client's record is
// copied first (the copy marked private); the filter written to comes
// back, or the shared one unchanged when it cannot be copied.
Ref<Filter> set_object_property(Filter *filter, size_t count, const LVAtom *atoms, bool additive, size_t n,
                                const double *values) {
  if (!filter) return nullptr;
  Ref<Filter> target(filter);
  // The flag makes the copy happen once. The first write copies and marks the filter; a later
  // write finds the mark, changes that copy in place and returns the same pointer, which tells the
  // caller there is nothing to install.
  if (!(filter->flags() & Filter::kFlagPrivateCopy)) {
    Ref<Filter> copy = filter->copy();
    if (!copy) return target;
    copy->change_flags(Filter::kFlagPrivateCopy, 0);
    target = std::move(copy);
  }
  target->set_property(count, atoms, additive, n, values);
  return target;
}

size_t get_list_property(const Array *filters, size_t count, const LVAtom *atoms, size_t capacity,
                         double *buffer) {
  // A name and at least one property atom are needed. For filters.blur.radius the atoms here are
  // blur and radius, and the filter itself is given only radius.
  if (count < 2) return 0;
  const Filter *filter = filter_at(filters, TypedArray<Filter>::find_named_object(filters, atoms[0]));
  return get_object_property(filter, count - 1, atoms + 1, capacity, buffer);
}

// The array with the named filter written through set_object_property: a
// new array when a different filter came back, else the array itself.
Ref<Array> set_list_property(Array *filters, size_t count, const LVAtom *atoms, bool additive, size_t n,
                             const double *values) {
  Ref<Array> result(filters);
  if (count < 2) return result;
  const int64_t index = TypedArray<Filter>::find_named_object(filters, atoms[0]);
  Filter *old = filter_at(filters, index);
  if (!old) return result;
  Ref<Filter> written = set_object_property(old, count - 1, atoms + 1, additive, n, values);
  // The same pointer means the filter was written in place or could not be copied. Either way the
  // array already holds the right element.
  if (written.get() == old) return result;
  Ref<Array> array = Array::new_array(filters->count(), reinterpret_cast<const void *const *>(filters->objects()),
                                      true, 0);
  if (!array) return result;
  // leak hands the new filter's reference to the slot, and the unref that follows drops the one
  // the new array held on the filter it replaces. Leaving out either step unbalances the counts.
  // The previous array keeps its own reference.
  array->objects()[index] = written.leak();
  old->unref();
  return array;
}

// Layer flags read and written as booleans.
double flag_value(bool on) { return on ? 1.0 : 0.0; }

}  // namespace

// Returns how many doubles the value has, with 0 meaning no value. The values are at *result,
// which normally equals buffer but may be redirected by a subclass record, so a caller that passes
// result must read through it.
size_t Layer::get_property_value(const LVAtom *atoms, size_t count, size_t capacity, double *buffer,
                                 double **result) const {
  // Set before any early return, so the pointer is valid even when 0 comes back.
  if (result) *result = buffer;
  // Four doubles cover the fixed-size cases below other than the matrices, which check for their
  // own larger sizes. A new case with more than four values needs such a check too.
  if (capacity < 4 || count == 0) return 0;
  const Key key = key_of_atom(atoms[0]);
  if (count == 1) {
    switch (key) {
      case Key::kPosition:
        buffer[0] = position_.x;
        buffer[1] = position_.y;
        // The whole position reads as three values, although z is stored apart from the point and
        // is also a key of its own.
        buffer[2] = z_position();
        return 3;
      case Key::kBounds:
        put_rect(bounds(), buffer);
        return 4;
      case Key::kAnchorPoint:
        buffer[0] = anchor_point().x;
        buffer[1] = anchor_point().y;
        return 2;
      case Key::kAnchorPointZ:
        buffer[0] = anchor_point_z();
        return 1;
      case Key::kZPosition:
        buffer[0] = z_position();
        return 1;
      case Key::kOpacity:
        buffer[0] = opacity();
        return 1;
      case Key::kHidden:
        buffer[0] = flag_value(hidden());
        return 1;
      case Key::kDoubleSided:
        buffer[0] = flag_value(double_sided());
        return 1;
      case Key::kTransform:
      case Key::kSublayerTransform: {
        if (capacity < 16) return 0;
        const Vector *v = key == Key::kTransform ? transform() : sublayer_transform();
        // An absent matrix reads as the identity, so the caller gets sixteen values either way.
        // The copy relies on the struct being exactly sixteen consecutive doubles.
        const LVTransform3D m = v ? v->transform() : LVTransform3DIdentity;
        std::memcpy(buffer, &m, sizeof m);
        return 16;
      }
      case Key::kContentsTransform: {
        if (capacity < 6) return 0;
        const Vector *v = contents_transform();
        const DXAffineTransform m = v ? v->affine_transform() : DXAffineTransformIdentity;
        std::memcpy(buffer, &m, sizeof m);
        return 6;
      }
      case Key::kContentsRect:
        put_rect(unit_or(contents_rect()), buffer);
        return 4;
      case Key::kContentsCenter:
        put_rect(unit_or(contents_center()), buffer);
        return 4;
      case Key::kContentsGravity:
        buffer[0] = contents_gravity();
        return 1;
      case Key::kMinificationFilterBias:
        buffer[0] = lod_bias();
        return 1;
      case Key::kBackgroundColor:
        put_color(background_color_, buffer);
        return 4;
      case Key::kBorderColor:
        put_color(border_color(), buffer);
        return 4;
      case Key::kShadowColor:
        put_color(shadow_color(), buffer);
        return 4;
      case Key::kBorderWidth:
        buffer[0] = border_width();
        return 1;
      case Key::kCornerRadius:
        buffer[0] = corner_radius();
        return 1;
      case Key::kShadowOpacity:
        buffer[0] = shadow_opacity();
        return 1;
      case Key::kShadowRadius:
        buffer[0] = shadow_radius();
        return 1;
      case Key::kShadowOffset:
        buffer[0] = shadow_offset().width;
        buffer[1] = shadow_offset().height;
        return 2;
      default:
        break;
    }
  } else {
    // The helpers see the path without its first atom, so for bounds plus one component they
    // receive a count of 1.
    const size_t rest = count - 1;
    const LVAtom *more = atoms + 1;
    switch (key) {
      case Key::kPosition:
        return get_point_property(position_, rest, more, buffer);
      case Key::kBounds:
        return get_rect_property(bounds(), rest, more, buffer);
      case Key::kContentsRect:
        return get_rect_property(unit_or(contents_rect()), rest, more, buffer);
      case Key::kContentsCenter:
        return get_rect_property(unit_or(contents_center()), rest, more, buffer);
      case Key::kShadowOffset:
        return get_size_property(shadow_offset(), rest, more, buffer);
      case Key::kTransform:
        return get_transform_property(transform(), rest, more, buffer);
      case Key::kSublayerTransform:
        return get_transform_property(sublayer_transform(), rest, more, buffer);
      case Key::kContentsTransform:
        return get_affine_property(contents_transform(), rest, more, buffer);
      case Key::kCompositingFilter:
        return get_object_property(compositing_filter(), rest, more, capacity, buffer);
      case Key::kFilters:
        return get_list_property(filters(), rest, more, capacity, buffer);
      case Key::kBackgroundFilters:
        return get_list_property(background_filters(), rest, more, capacity, buffer);
      case Key::kSublayers: {
        // count is at least 2 here, so the name in atoms[1] exists. A path that ends at the name
        // recurses with a count of 0 and yields no value.
        const int64_t i = TypedArray<Layer>::find_named_object(sublayers_.get(), atoms[1]);
        const Layer *sublayer = i < 0 ? nullptr : sublayer_at(uint32_t(i));
        return sublayer ? sublayer->get_property_value(atoms + 2, count - 2, capacity, buffer, result) : 0;
      }
      default:
        break;
    }
  }
  // Reached by keys without a case above. The record gets the whole path, first atom included.
  LayerSubclass *record = subclass_record();
  return record ? record->get_property(count, atoms, capacity, buffer, result) : 0;
}

namespace {

// The one-atom writes that take their values as they are.
void set_one(Layer &layer, Key key, LVAtom atom, size_t n, const double *v);

}  // namespace

// Nothing is reported back: a write with an unknown name or a wrong number of values leaves the
// property as it was. With additive set, values are combined with the current value instead of
// replacing it.
void Layer::set_property_value(const LVAtom *atoms, size_t count, bool additive, size_t n, const double *values) {
  if (count == 0) return;
  const Key key = key_of_atom(atoms[0]);
  if (count == 1) {
    if (!additive) return set_one(*this, key, atoms[0], n, values);
    switch (key) {
      // The record does the combining itself, since it receives the additive flag. The default
      // case would sum element by element, which is not how transforms combine.
      case Key::kInstanceTransform:
        if (LayerSubclass *record = subclass_record()) record->set_property(count, atoms, additive, n, values);
        return;
      case Key::kTransform:
      case Key::kSublayerTransform: {
        if (n != 16) return;
        const Vector *v = key == Key::kTransform ? transform() : sublayer_transform();
        LVTransform3D m;
        std::memcpy(&m, values, sizeof m);
        // Additive matrices are concatenated, not summed, with the current one as the first
        // operand; swapping the operands gives a different result. With no current matrix the
        // incoming one is stored as it is, just as concatenating with the identity would give.
        if (v) {
          const LVTransform3D current = v->transform();
          LVTransform3DConcat_(&m, &current, &m);
        }
        Ref<Vector> matrix = Vector::new_vector(16, &m.m11);
        if (key == Key::kTransform) {
          set_transform(matrix.get());
        } else {
          set_sublayer_transform(matrix.get());
        }
        return;
      }
      case Key::kContentsTransform: {
        if (n != 6) return;
        DXAffineTransform m;
        std::memcpy(&m, values, sizeof m);
        // Same operand order as for the 3D transforms: current first, incoming second.
        if (const Vector *v = contents_transform()) m = DXAffineTransformConcat(v->affine_transform(), m);
        set_contents_transform(Vector::new_vector(6, &m.a).get());
        return;
      }
      default: {
        double local[4];
        double *current = local;
        const size_t have = get_property_value(atoms, 1, 4, local, &current);
        // A sum needs a current value for each incoming one. With position 10, 20, 5 and values 1,
        // 2, have is 3 and n is 2, so 11, 22 is written and z stays 5. If fewer values came back,
        // the incoming ones are stored unsummed.
        if (have >= n && n > 0) {
          // A subclass record may answer in a buffer of its own, longer
          // than four values.
          double local_sums[4];
          std::vector<double> long_sums(n > 4 ? n : 0);
          double *sums = n > 4 ? long_sums.data() : local_sums;
          for (size_t i = 0; i < n; ++i) sums[i] = current[i] + values[i];
          set_one(*this, key, atoms[0], n, sums);
        } else {
          set_one(*this, key, atoms[0], n, values);
        }
        // When current no longer points at local, the record has answered in a heap buffer that
        // this call now owns. It must come from malloc, and it is released only after the sums
        // have been stored.
        if (current != local) free(current);
        return;
      }
    }
  }

  // Each one-atom path has returned by now, so rest is at least 1 and atoms[1] can be read.
  const size_t rest = count - 1;
  const LVAtom *more = atoms + 1;
  switch (key) {
    case Key::kPosition: {
      // Components are changed on a local copy that is then stored whole, so components not named
      // by the path keep their values.
      DXPoint p = position_;
      set_point_property(&p, rest, more, additive, n, values);
      position_ = p;
      return;
    }
    case Key::kBounds: {
      DXRect r = bounds();
      set_rect_property(&r, rest, more, additive, n, values);
      set_bounds(r);
      return;
    }
    case Key::kShadowOffset: {
      DXSize s = shadow_offset();
      set_size_property(&s, rest, more, additive, n, values);
      set_shadow_offset(s);
      return;
    }
    // The helper returns a vector to install, and the setter is given that result instead of the
    // stored vector being edited.
    case Key::kContentsRect:
      set_contents_rect(set_rect_vector_property(contents_rect(), rest, more, additive, n, values).get());
      return;
    case Key::kContentsCenter:
      set_contents_center(set_rect_vector_property(contents_center(), rest, more, additive, n, values).get());
      return;
    case Key::kTransform:
      // A null result means there is nothing to install, and the current transform stays.
      if (Ref<Vector> v = set_transform_property(transform(), rest, more, additive, n, values)) set_transform(v.get());
      return;
    case Key::kSublayerTransform:
      if (Ref<Vector> v = set_transform_property(sublayer_transform(), rest, more, additive, n, values))
        set_sublayer_transform(v.get());
      return;
    case Key::kContentsTransform:
      set_contents_transform(set_affine_property(contents_transform(), rest, more, additive, n, values).get());
      return;
    case Key::kCompositingFilter: {
      Filter *old = compositing_filter();
      Ref<Filter> written = set_object_property(old, rest, more, additive, n, values);
      // An unchanged pointer needs no setter call: the filter was private and already written, or
      // no write took place.
      if (written.get() != old) set_compositing_filter(written.get());
      return;
    }
    case Key::kFilters:
    case Key::kBackgroundFilters: {
      Array *old = key == Key::kFilters ? filters() : background_filters();
      Ref<Array> written = set_list_property(old, rest, more, additive, n, values);
      if (written.get() == old) return;
      if (key == Key::kFilters) {
        set_filters(written.get());
      } else {
        set_background_filters(written.get());
      }
      return;
    }
    case Key::kSublayers: {
      Array *old = sublayers_.get();
      const int64_t i = TypedArray<Layer>::find_named_object(old, atoms[1]);
      Layer *sublayer = i < 0 ? nullptr : sublayer_at(uint32_t(i));
      if (!sublayer) return;
      // The sublayer is copied, written, and placed in a new array, so holders of the old layer or
      // old array see no change. Recursion repeats this at each level: a path through sublayer a
      // to its sublayer b copies a, then copies b inside that copy. If a copy or an array cannot
      // be made, this layer keeps its present list.
      Ref<Layer> copy = copy_layer(*sublayer);
      if (!copy) return;
      copy->set_property_value(atoms + 2, count - 2, additive, n, values);
      Ref<Array> array =
          Array::new_array(old->count(), reinterpret_cast<const void *const *>(old->objects()), true, 0);
      if (!array) return;
      // The slot takes over the copy's reference, and the unref drops the one the new array held
      // on the replaced layer. That layer stays alive through the old array at least until
      // set_sublayers installs the new one.
      array->objects()[i] = copy.leak();
      sublayer->unref();
      set_sublayers(array.get());
      return;
    }
    default:
      if (LayerSubclass *record = subclass_record()) record->set_property(count, atoms, additive, n, values);
      return;
  }
}

namespace {

// Stores a whole value once any adding is done. Each built-in key accepts only its own number of
// values and ignores a write of another length, which also keeps v from being read past its end.
void set_one(Layer &layer, Key key, LVAtom atom, size_t n, const double *v) {
  switch (key) {
    case Key::kPosition:
      // Two values leave z alone; three set it as well, matching what the reader returns.
      if (n != 2 && n != 3) return;
      layer.set_position({v[0], v[1]});
      if (n == 3) layer.set_z_position(v[2]);
      return;
    case Key::kBounds:
      if (n == 4) layer.set_bounds(rect_of(v));
      return;
    case Key::kAnchorPoint:
      if (n == 2) layer.set_anchor_point({v[0], v[1]});
      return;
    case Key::kAnchorPointZ:
      if (n == 1) layer.set_anchor_point_z(v[0]);
      return;
    case Key::kZPosition:
      if (n == 1) layer.set_z_position(v[0]);
      return;
    case Key::kBorderWidth:
      if (n == 1) layer.set_border_width(v[0]);
      return;
    case Key::kCornerRadius:
      if (n == 1) layer.set_corner_radius(v[0]);
      return;
    case Key::kShadowRadius:
      if (n == 1) layer.set_shadow_radius(v[0]);
      return;
    case Key::kOpacity:
      if (n == 1) layer.set_opacity(float(v[0]));
      return;
    case Key::kShadowOpacity:
      if (n == 1) layer.set_shadow_opacity(float(v[0]));
      return;
    case Key::kMinificationFilterBias:
      if (n == 1) layer.set_lod_bias(float(v[0]));
      return;
    case Key::kHidden:
      // The threshold turns any number into a flag: 0.5 is off, and an additive 1 on a flag
      // already on gives 2, which is still on.
      if (n == 1) layer.set_hidden(v[0] > 0.5);
      return;
    case Key::kDoubleSided:
      if (n == 1) layer.set_double_sided(v[0] > 0.5);
      return;
    case Key::kContentsGravity:
      // code_of truncates and keeps the low eight bits, so 2.9 becomes 2 and 300 becomes 44. NaN
      // fails both of its comparisons and becomes 0, which avoids an undefined conversion.
      if (n == 1) layer.set_contents_gravity(code_of(v[0]));
      return;
    case Key::kContentsRect:
      if (n == 4) layer.set_contents_rect(Vector::new_rect(rect_of(v)).get());
      return;
    case Key::kContentsCenter:
      if (n == 4) layer.set_contents_center(Vector::new_rect(rect_of(v)).get());
      return;
    case Key::kContentsTransform:
      if (n == 6) layer.set_contents_transform(Vector::new_vector(6, v).get());
      return;
    case Key::kTransform:
      if (n == 16) layer.set_transform(Vector::new_vector(16, v).get());
      return;
    case Key::kSublayerTransform:
      if (n == 16) layer.set_sublayer_transform(Vector::new_vector(16, v).get());
      return;
    case Key::kBackgroundColor:
      // Packs the four components put_color spreads out. Additive colours are thus summed as
      // doubles, component by component, before packing.
      if (n == 4) layer.set_background_color(pixel_color(v, false));
      return;
    case Key::kBorderColor:
      if (n == 4) layer.set_border_color(pixel_color(v, false));
      return;
    case Key::kShadowColor:
      if (n == 4) layer.set_shadow_color(pixel_color(v, false));
      return;
    default:
      // The record expects a path, so the single atom is passed by address with a count of 1.
      // additive is false because any sum has already been made.
      if (LayerSubclass *record = layer.subclass_record()) record->set_property(1, &atom, false, n, v);
      return;
  }
}

}  // namespace

// Key paths: the atoms on the stack up to 4096 bytes.

namespace {

// Holds a path's atoms as one contiguous array for the length of a call, since the property
// methods step through paths by advancing a pointer.
class AtomCopy {
 public:
  explicit AtomCopy(KeyPath key_path) : count_(key_path_count(&key_path)) {
    atoms_ = count_ * sizeof(LVAtom) <= sizeof stack_ ? stack_ : static_cast<LVAtom *>(malloc(count_ * sizeof(LVAtom)));
    // A failed allocation leaves a count of 0, so callers treat it like an empty path and do not
    // touch the null pointer.
    if (!atoms_) {
      count_ = 0;
      return;
    }
    for (size_t i = 0; i < count_; ++i) atoms_[i] = key_path_atom(&key_path, i);
  }
  ~AtomCopy() {
    // Only heap storage is freed. After a failed allocation this is free on null, which does
    // nothing.
    if (atoms_ != stack_) free(atoms_);
  }
  // A memberwise copy would point into the other object's stack_ or free the same heap block
  // twice.
  AtomCopy(const AtomCopy &) = delete;
  AtomCopy &operator=(const AtomCopy &) = delete;

  const LVAtom *atoms() const { return atoms_; }
  size_t count() const { return count_; }

 private:
  LVAtom stack_[kStackBytes / sizeof(LVAtom)];
  LVAtom *atoms_;
  size_t count_;
};

// The layer reached through ("sublayers", name) pairs at the front of the
// path; *rest and *left the atoms after them. Null when a name matches
// nothing.
const Layer *descend(const Layer *layer, const LVAtom *atoms, size_t count, const LVAtom **rest, size_t *left) {
  while (count >= 2 && key_of_atom(atoms[0]) == Key::kSublayers) {
    const int64_t i = TypedArray<Layer>::find_named_object(layer->sublayers(), atoms[1]);
    layer = i < 0 ? nullptr : layer->sublayer_at(uint32_t(i));
    if (!layer) return nullptr;
    atoms += 2;
    count -= 2;
  }
  *rest = atoms;
  *left = count;
  return layer;
}

// An empty array passes. The caller must already know the pointer is a non-null Array.
bool holds_filters(const Array *array) {
  // Tested first because an array of plain values has no objects for object_at to return.
  if (array->holds_values()) return false;
  for (uint32_t i = 0; i < array->count(); ++i) {
    const Object *element = array->object_at(i);
    if (!element || element->type() != kTypeFilter) return false;
  }
  return true;
}

}  // namespace

// An empty path gives 0 with *result already pointing at buffer.
size_t Layer::get_keypath_value(KeyPath key_path, size_t capacity, double *buffer, double **result) const {
  if (result) *result = buffer;
  AtomCopy atoms(key_path);
  if (atoms.count() == 0) return 0;
  return get_property_value(atoms.atoms(), atoms.count(), capacity, buffer, result);
}

void Layer::set_keypath_value(KeyPath key_path, bool additive, size_t n, const double *values) {
  AtomCopy atoms(key_path);
  if (atoms.count() == 0) return;
  set_property_value(atoms.atoms(), atoms.count(), additive, n, values);
}

bool Layer::keypath_is_object(KeyPath key_path) const {
  AtomCopy atoms(key_path);
  const LVAtom *rest = nullptr;
  size_t left = 0;
  const Layer *layer = descend(this, atoms.atoms(), atoms.count(), &rest, &left);
  if (!layer) return false;
  // Only a path with exactly one atom left names a whole property. Transforms and rectangles are
  // not listed here, although get_keypath_object can return their vectors.
  if (left == 1) {
    switch (key_of_atom(rest[0])) {
      case Key::kContents:
      case Key::kFilters:
      case Key::kBackgroundFilters:
      case Key::kCompositingFilter:
        return true;
      default:
        break;
    }
  }
  LayerSubclass *record = subclass_record();
  return record && record->keypath_is_object(key_path);
}

Object *Layer::get_keypath_object(KeyPath key_path) const {
  AtomCopy atoms(key_path);
  const LVAtom *rest = nullptr;
  size_t left = 0;
  const Layer *layer = descend(this, atoms.atoms(), atoms.count(), &rest, &left);
  if (!layer) return nullptr;
  // These properties come back as stored, so an absent transform or rectangle is null here, where
  // the numeric reader would give the identity or the unit rectangle.
  if (left == 1) {
    switch (key_of_atom(rest[0])) {
      case Key::kContents:
        return layer->contents();
      case Key::kFilters:
        return layer->filters();
      case Key::kBackgroundFilters:
        return layer->background_filters();
      case Key::kCompositingFilter:
        return layer->compositing_filter();
      case Key::kTransform:
        return layer->transform();
      case Key::kSublayerTransform:
        return layer->sublayer_transform();
      case Key::kContentsTransform:
        return layer->contents_transform();
      case Key::kContentsRect:
        return layer->contents_rect();
      case Key::kContentsCenter:
        return layer->contents_center();
      default:
        break;
    }
  }
  LayerSubclass *record = subclass_record();
  return record ? record->get_keypath_object(key_path) : nullptr;
}

void Layer::set_keypath_object(KeyPath key_path, Object *object) {
  const size_t count = key_path_count(&key_path);
  if (count == 0) return;
  const Key key = key_of_atom(key_path_atom(&key_path, 0));
  // Unlike the numeric writer, this one does not reach into sublayers: such a path is dropped
  // before the record sees it.
  if (key == Key::kSublayers) return;
  // A null object counts as kTypeNil. It therefore clears contents, which takes any type, but
  // fails the type tests for filters and vectors and leaves those properties unchanged.
  const uint32_t type = object ? object->type() : kTypeNil;
  if (count == 1) {
    switch (key) {
      case Key::kContents:
        set_contents(object);
        return;
      case Key::kCompositingFilter:
        // The type test has to come before the static_cast, which checks nothing itself.
        if (type == kTypeFilter) set_compositing_filter(static_cast<Filter *>(object));
        return;
      case Key::kFilters:
      case Key::kBackgroundFilters:
        // Filter lists are read as filters: only lists of filters go in.
        if (type != kTypeArray || !holds_filters(static_cast<Array *>(object))) return;
        if (key == Key::kFilters) {
          set_filters(static_cast<Array *>(object));
        } else {
          set_background_filters(static_cast<Array *>(object));
        }
        return;
      case Key::kContentsCenter:
      case Key::kContentsRect:
      case Key::kContentsTransform:
      case Key::kSublayerTransform:
      case Key::kTransform: {
        if (type != kTypeVector) return;
        auto *v = static_cast<Vector *>(object);
        // key is one of these five, so exactly one setter runs.
        if (key == Key::kContentsCenter) set_contents_center(v);
        if (key == Key::kContentsRect) set_contents_rect(v);
        if (key == Key::kContentsTransform) set_contents_transform(v);
        if (key == Key::kSublayerTransform) set_sublayer_transform(v);
        if (key == Key::kTransform) set_transform(v);
        return;
      }
      default:
        break;
    }
  }
  // Gets longer paths and keys without a case. A listed key with an object of the wrong type has
  // already returned and does not arrive here.
  if (LayerSubclass *record = subclass_record()) record->set_keypath_object(key_path, object);
}

}  // namespace LV::Render
