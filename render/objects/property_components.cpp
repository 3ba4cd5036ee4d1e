// Components of points, sizes, rectangles and transforms by atom.

#include "render/objects/property_components.h"

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/objects/render_keys.h"
#include "toolkit/transform_decompose.h"

namespace LV::Render {
namespace {

// Reads and writes single components by turning each atom into a key and the key into a field or
// an index. Rectangles hand a second atom on to the point and size functions. Transforms have no
// such fields, so they are split into scale, rotation and translation; a write changes those parts
// and composes a new matrix from all of them. Writes to points, sizes and rectangles change the
// caller's value in place, while the vector forms leave their input alone and return a new object.
// Atoms or value counts that do not fit change no component.
void put(double *field, bool additive, double value) { *field = additive ? *field + value : value; }

// The field of a point or size named by one atom.
double *point_field(DXPoint *point, Key key) {
  return key == Key::kX ? &point->x : key == Key::kY ? &point->y : nullptr;
}

double *size_field(DXSize *size, Key key) {
  return key == Key::kWidth ? &size->width : key == Key::kHeight ? &size->height : nullptr;
}

// Index of an axis atom: x 0, y 1, z 2; -1 otherwise.
int axis_of(Key key) {
  // The -1 also covers Key::kNone, which callers pass when there is no second atom, so one test
  // for axis >= 0 rejects both a missing and a foreign atom.
  switch (key) {
    case Key::kX:
      return 0;
    case Key::kY:
      return 1;
    case Key::kZ:
      return 2;
    default:
      return -1;
  }
}

bool decompose(const Vector *transform, LVTransform3DDecomposition *parts) {
  // A null vector stands for the identity, so reading its scale gives 1 and an additive write
  // starts from there.
  const LVTransform3D m = transform ? transform->transform() : LVTransform3DIdentity;
  return LVTransform3DDecompose(&m, parts, false);
}

LV_DXAffineTransformParts affine_parts(const Vector *transform) {
  LV_DXAffineTransformParts parts;
  LV_DXAffineTransformDecompose(&parts, transform ? transform->affine_transform() : DXAffineTransformIdentity);
  return parts;
}

}  // namespace

size_t get_point_property(DXPoint point, size_t count, const LVAtom *atoms, double *out) {
  if (count != 1) return 0;
  // point is a copy owned by this call; the pointer into it is used before returning.
  const double *field = point_field(&point, key_of_atom(atoms[0]));
  if (!field) return 0;
  out[0] = *field;
  return 1;
}

void set_point_property(DXPoint *point, size_t count, const LVAtom *atoms, bool additive, size_t n,
                        const double *values) {
  // One atom names one number, so any other count of values is ignored rather than partly applied.
  if (count != 1 || n != 1) return;
  if (double *field = point_field(point, key_of_atom(atoms[0]))) put(field, additive, values[0]);
}

size_t get_size_property(DXSize size, size_t count, const LVAtom *atoms, double *out) {
  if (count != 1) return 0;
  const double *field = size_field(&size, key_of_atom(atoms[0]));
  if (!field) return 0;
  out[0] = *field;
  return 1;
}

void set_size_property(DXSize *size, size_t count, const LVAtom *atoms, bool additive, size_t n,
                       const double *values) {
  if (count != 1 || n != 1) return;
  if (double *field = size_field(size, key_of_atom(atoms[0]))) put(field, additive, values[0]);
}

size_t get_rect_property(const DXRect &rect, size_t count, const LVAtom *atoms, double *out) {
  if (count == 0 || count > 2) return 0;
  const Key part = key_of_atom(atoms[0]);
  if (part == Key::kOrigin) {
    if (count == 1) {
      out[0] = rect.origin.x;
      out[1] = rect.origin.y;
      // The whole origin needs room for two values in out; a single component needs one.
      return 2;
    }
    // Skips the atom already used. An atom of the wrong kind, such as width after origin, finds no
    // field there and gives 0.
    return get_point_property(rect.origin, 1, atoms + 1, out);
  }
  if (part == Key::kSize) {
    if (count == 1) {
      out[0] = rect.size.width;
      out[1] = rect.size.height;
      return 2;
    }
    return get_size_property(rect.size, 1, atoms + 1, out);
  }
  return 0;
}

void set_rect_property(DXRect *rect, size_t count, const LVAtom *atoms, bool additive, size_t n,
                       const double *values) {
  if (count == 0 || count > 2) return;
  const Key part = key_of_atom(atoms[0]);
  if (part == Key::kOrigin) {
    if (count == 2) return set_point_property(&rect->origin, 1, atoms + 1, additive, n, values);
    // Checked before either put, so a wrong count never leaves one coordinate changed and the
    // other not.
    if (n != 2) return;
    put(&rect->origin.x, additive, values[0]);
    put(&rect->origin.y, additive, values[1]);
  } else if (part == Key::kSize) {
    if (count == 2) return set_size_property(&rect->size, 1, atoms + 1, additive, n, values);
    if (n != 2) return;
    put(&rect->size.width, additive, values[0]);
    put(&rect->size.height, additive, values[1]);
  }
}

Ref<Vector> set_rect_vector_property(const Vector *rect, size_t count, const LVAtom *atoms, bool additive, size_t n,
                                     const double *values) {
  // Starting from the unit rectangle, an additive 0.5 on the width of a null vector gives a width
  // of 1.5.
  DXRect r = rect ? rect->rect() : DXRect{{0, 0}, {1, 1}};
  // Atoms that name nothing leave r as it was, and a new vector equal to the input is still
  // returned.
  set_rect_property(&r, count, atoms, additive, n, values);
  if (DXRectIsNull(r)) return nullptr;
  return Vector::new_rect(r);
}

size_t get_transform_property(const Vector *transform, size_t count, const LVAtom *atoms, double *out) {
  if (count == 0 || count > 2) return 0;
  LVTransform3DDecomposition d;
  // A transform that cannot be decomposed reads like an unknown atom: 0 values, out untouched.
  if (!decompose(transform, &d)) return 0;
  const Key part = key_of_atom(atoms[0]);
  const Key sub = count == 2 ? key_of_atom(atoms[1]) : Key::kNone;
  const int axis = axis_of(sub);
  switch (part) {
    case Key::kScale:
      if (count == 1) {
        // One number has to stand for three axes, so it is their mean: scales 1, 2 and 3 read as
        // 2. The write puts its value into each axis instead, so adding 0.5 there gives 1.5, 2.5
        // and 3.5.
        out[0] = (d.scale[0] + d.scale[1] + d.scale[2]) / 3;
      } else if (sub == Key::kXY) {
        out[0] = (d.scale[0] + d.scale[1]) / 2;
      } else if (axis >= 0) {
        out[0] = d.scale[axis];
      } else {
        return 0;
      }
      return 1;
    case Key::kTranslation:
      if (count == 1) {
        // The whole translation is the longest answer here: out needs room for three values.
        for (int i = 0; i < 3; ++i) out[i] = d.translation[i];
        return 3;
      }
      if (axis < 0) return 0;
      out[0] = d.translation[axis];
      return 1;
    case Key::kRotation:
      if (count == 1) {
        // Rotation without an axis means the one about z, index 2; the write uses the same index.
        out[0] = d.rotation[2];
        return 1;
      }
      if (axis < 0) return 0;
      out[0] = d.rotation[axis];
      return 1;
    default:
      return 0;
  }
}

Ref<Vector> set_transform_property(const Vector *transform, size_t count, const LVAtom *atoms, bool additive,
                                   size_t n, const double *values) {
  LVTransform3DDecomposition d;
  // Null here means failure, unlike set_affine_property, where it stands for the identity.
  if (!decompose(transform, &d)) return nullptr;
  // Any other atom count skips the changes, yet the matrix is still composed again from its parts.
  if (count == 1 || count == 2) {
    const Key part = key_of_atom(atoms[0]);
    const Key sub = count == 2 ? key_of_atom(atoms[1]) : Key::kNone;
    const int axis = axis_of(sub);
    if (part == Key::kRotation) {
      if (count == 1 && n == 1) put(&d.rotation[2], additive, values[0]);
      if (count == 2 && n == 1 && axis >= 0) put(&d.rotation[axis], additive, values[0]);
    } else if (part == Key::kScale) {
      if (count == 1 && n == 1)
        for (int i = 0; i < 3; ++i) put(&d.scale[i], additive, values[0]);
      // Sets x and y together and leaves z; axis is -1 for this key, so the line after it does
      // nothing.
      if (count == 2 && n == 1 && sub == Key::kXY)
        for (int i = 0; i < 2; ++i) put(&d.scale[i], additive, values[0]);
      if (count == 2 && n == 1 && axis >= 0) put(&d.scale[axis], additive, values[0]);
    } else if (part == Key::kTranslation) {
      // One to three values fill x, y, z in order, and the axes without a value keep theirs: two
      // values leave z alone.
      if (count == 1 && n >= 1 && n <= 3)
        for (size_t i = 0; i < n; ++i) put(&d.translation[i], additive, values[i]);
      if (count == 2 && n == 1 && axis >= 0) put(&d.translation[axis], additive, values[0]);
    }
  }
  LVTransform3D m;
  LVTransform3DCompose(&m, &d);
  // Passes the matrix as 16 consecutive values starting at m11.
  return Vector::new_vector(16, &m.m11);
}

size_t get_affine_property(const Vector *transform, size_t count, const LVAtom *atoms, double *out) {
  if (count == 0 || count > 2) return 0;
  const LV_DXAffineTransformParts p = affine_parts(transform);
  const Key part = key_of_atom(atoms[0]);
  const Key sub = count == 2 ? key_of_atom(atoms[1]) : Key::kNone;
  switch (part) {
    case Key::kScale:
      if (count == 1) {
        // The mean of both scales, as in the 3D form; the combined x and y key is not known here
        // and reads as 0 values.
        out[0] = (p.scale_x + p.scale_y) / 2;
      } else if (sub == Key::kX || sub == Key::kY) {
        out[0] = sub == Key::kX ? p.scale_x : p.scale_y;
      } else {
        return 0;
      }
      return 1;
    case Key::kTranslation:
      if (count == 1) {
        out[0] = p.rest.tx;
        out[1] = p.rest.ty;
        return 2;
      }
      if (sub != Key::kX && sub != Key::kY) return 0;
      out[0] = sub == Key::kX ? p.rest.tx : p.rest.ty;
      return 1;
    case Key::kRotation:
      // An affine transform turns only in its plane, so an axis atom after rotation names nothing.
      if (count != 1) return 0;
      out[0] = p.angle;
      return 1;
    default:
      return 0;
  }
}

Ref<Vector> set_affine_property(const Vector *transform, size_t count, const LVAtom *atoms, bool additive,
                                size_t n, const double *values) {
  LV_DXAffineTransformParts p = affine_parts(transform);
  if (count == 1 || count == 2) {
    const Key part = key_of_atom(atoms[0]);
    const Key sub = count == 2 ? key_of_atom(atoms[1]) : Key::kNone;
    if (part == Key::kRotation && count == 1 && n == 1) {
      put(&p.angle, additive, values[0]);
    } else if (part == Key::kScale && n == 1) {
      // Without a second atom both scales take the same value; with one, just the matching line
      // applies. A key other than x or y changes neither.
      if (count == 1 || sub == Key::kX) put(&p.scale_x, additive, values[0]);
      if (count == 1 || sub == Key::kY) put(&p.scale_y, additive, values[0]);
    } else if (part == Key::kTranslation) {
      // Needs exactly two values, where the 3D form also accepts fewer.
      if (count == 1 && n == 2) {
        put(&p.rest.tx, additive, values[0]);
        put(&p.rest.ty, additive, values[1]);
      } else if (count == 2 && n == 1 && sub == Key::kX) {
        put(&p.rest.tx, additive, values[0]);
      } else if (count == 2 && n == 1 && sub == Key::kY) {
        put(&p.rest.ty, additive, values[0]);
      }
    }
  }
  DXAffineTransform m;
  LV_DXAffineTransformCompose(&m, &p);
  // Null is read back as the identity by affine_parts, so dropping the vector loses nothing. It
  // also means that undoing the last change can turn a vector into null, which callers have to
  // accept.
  if (DXAffineTransformIsIdentity(m)) return nullptr;
  return Vector::new_vector(6, &m.a);
}

}  // namespace LV::Render
