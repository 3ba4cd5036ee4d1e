/*
 * Reads and replaces named parts of boxed points, sizes, rects and transforms; a write leaves the
 * given box alone and returns a new one. The kind of the value picks a branch, and the component
 * name then picks a field. Transforms take a longer way: they are decomposed, one part is read or
 * changed, and a write composes them again. Reading and writing accept the same names for each
 * kind, and null tells the caller that the name means nothing here.
 */
#include "layer/model/key_path_components.h"

#include <cmath>
#include <cstring>

#include "layer/model/value_type.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "toolkit/transform_decompose.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Narrowing to float loses digits: a coordinate of 0.1 held as a double reads back as about
// 0.100000001.
Ref<MRObject> number(double v) { return MRNumber::numberWithFloat(static_cast<float>(v)); }

// The starting zero is the result whenever unboxing leaves the variable untouched; pointOf and
// sizeOf work the same way.
double floatOf(const MRObject* value) {
  float f = 0;
  LVValueRunoUnbox(value, kLVValueFloat, &f);
  return f;
}

DXPoint pointOf(const MRObject* value) {
  DXPoint p{};
  LVValueRunoUnbox(value, kLVValuePoint, &p);
  return p;
}

DXSize sizeOf(const MRObject* value) {
  DXSize s{};
  LVValueRunoUnbox(value, kLVValueSize, &s);
  return s;
}

// Which part of a decomposed transform a component names.
enum class Part { None, RotationX, RotationY, RotationZ, Scale, ScaleXY, ScaleX, ScaleY, ScaleZ, Translation,
                  TranslationX, TranslationY, TranslationZ };

// "rotation" is short for "rotation.z", and both give the same part. Code that must tell them
// apart, as the affine branches do, has to look at the name again.
Part transformPart(const char* c) {
  if (is(c, "rotation") || is(c, "rotation.z")) return Part::RotationZ;
  if (is(c, "rotation.x")) return Part::RotationX;
  if (is(c, "rotation.y")) return Part::RotationY;
  if (is(c, "scale")) return Part::Scale;
  if (is(c, "scale.xy")) return Part::ScaleXY;
  if (is(c, "scale.x")) return Part::ScaleX;
  if (is(c, "scale.y")) return Part::ScaleY;
  if (is(c, "scale.z")) return Part::ScaleZ;
  if (is(c, "translation")) return Part::Translation;
  if (is(c, "translation.x")) return Part::TranslationX;
  if (is(c, "translation.y")) return Part::TranslationY;
  if (is(c, "translation.z")) return Part::TranslationZ;
  return Part::None;
}

// The parts an affine transform has: one rotation, x and y scales and
// translations.
bool isAffinePart(Part p) {
  // None ends in the default, so one test in the callers refuses both unknown names and parts that
  // only a 3D transform has.
  switch (p) {
    case Part::RotationZ: return true;
    case Part::Scale:
    case Part::ScaleX:
    case Part::ScaleY:
    case Part::Translation:
    case Part::TranslationX:
    case Part::TranslationY: return true;
    default: return false;
  }
}

Ref<MRObject> readTransform(const LVTransform3D& t, Part part) {
  LVTransform3DDecomposition d{};
  bool ok = LVTransform3DDecompose(&t, &d, false);
  // Handled ahead of the failure test because this part is boxed as a size: a failed decomposition
  // must give a zero size here, not the number 0.
  if (part == Part::Translation)
    return MRValue::valueWithSize(ok ? DXSize{d.translation[0], d.translation[1]} : DXSize{0, 0});
  if (!ok) return number(0);
  switch (part) {
    case Part::RotationX: return number(d.rotation[0]);
    case Part::RotationY: return number(d.rotation[1]);
    case Part::RotationZ: return number(d.rotation[2]);
    // The uniform scale is an average: factors 1, 2 and 3 read as 2, and "scale.xy" of the same
    // transform reads as 1.5.
    case Part::Scale: return number((d.scale[0] + d.scale[1] + d.scale[2]) / 3);
    case Part::ScaleXY: return number((d.scale[0] + d.scale[1]) / 2);
    case Part::ScaleX: return number(d.scale[0]);
    case Part::ScaleY: return number(d.scale[1]);
    case Part::ScaleZ: return number(d.scale[2]);
    case Part::TranslationX: return number(d.translation[0]);
    case Part::TranslationY: return number(d.translation[1]);
    // Only TranslationZ gets here: Translation has returned above, and LVStructuredValueComponent
    // refuses None before calling.
    default: return number(d.translation[2]);
  }
}

LVTransform3D writeTransform(const LVTransform3D& t, Part part, const MRObject* v) {
  LVTransform3DDecomposition d{};
  // Composing from a failed decomposition would store a made-up matrix, so the old transform is
  // handed back instead.
  if (!LVTransform3DDecompose(&t, &d, false)) return t;
  switch (part) {
    case Part::RotationX: d.rotation[0] = floatOf(v); break;
    case Part::RotationY: d.rotation[1] = floatOf(v); break;
    case Part::RotationZ: d.rotation[2] = floatOf(v); break;
    // Sets the factors equal, so their former ratio is lost: 1, 2 and 3 become 2, 2 and 2 when 2
    // is written, although the average was 2 before.
    case Part::Scale: d.scale[0] = d.scale[1] = d.scale[2] = floatOf(v); break;
    case Part::ScaleXY: d.scale[0] = d.scale[1] = floatOf(v); break;
    case Part::ScaleX: d.scale[0] = floatOf(v); break;
    case Part::ScaleY: d.scale[1] = floatOf(v); break;
    case Part::ScaleZ: d.scale[2] = floatOf(v); break;
    // A size holds only two extents, so the z translation keeps its old value.
    case Part::Translation: {
      DXSize s = sizeOf(v);
      d.translation[0] = s.width;
      d.translation[1] = s.height;
      break;
    }
    case Part::TranslationX: d.translation[0] = floatOf(v); break;
    case Part::TranslationY: d.translation[1] = floatOf(v); break;
    default: d.translation[2] = floatOf(v); break;
  }
  // All parts of d that the switch did not touch go back into the matrix as they were decomposed.
  LVTransform3D out;
  LVTransform3DCompose(&out, &d);
  return out;
}

// A zero scale makes the affine decomposition meaningless (its parts are
// not finite); such a transform is treated like a 3D transform that cannot
// be decomposed.
bool decomposeAffine(const DXAffineTransform& m, LV_DXAffineTransformParts* parts) {
  // The function reports no failure here, so its results are examined instead. One infinite or NaN
  // part is enough to refuse the whole transform, which keeps such values out of boxed numbers and
  // composed matrices.
  LV_DXAffineTransformDecompose(parts, m);
  const double values[] = {parts->scale_x, parts->scale_y, parts->angle, parts->rest.a, parts->rest.b,
                           parts->rest.c,  parts->rest.d,  parts->rest.tx, parts->rest.ty};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

Ref<MRObject> readAffine(const DXAffineTransform& m, Part part) {
  LV_DXAffineTransformParts p{};
  bool ok = decomposeAffine(m, &p);
  // As in readTransform, the translation comes first so that a failure still yields a size.
  if (part == Part::Translation) return MRValue::valueWithSize(ok ? DXSize{p.rest.tx, p.rest.ty} : DXSize{0, 0});
  if (!ok) return number(0);
  switch (part) {
    case Part::RotationZ: return number(p.angle);
    // Factors 2 and 4 read as 3; writing 3 back makes both of them 3.
    case Part::Scale: return number((p.scale_x + p.scale_y) / 2);
    case Part::ScaleX: return number(p.scale_x);
    case Part::ScaleY: return number(p.scale_y);
    case Part::TranslationX: return number(p.rest.tx);
    default: return number(p.rest.ty);
  }
}

DXAffineTransform writeAffine(const DXAffineTransform& m, Part part, const MRObject* v) {
  LV_DXAffineTransformParts p{};
  // A transform with zero scale thus keeps its matrix on any write, even one that sets a new
  // scale.
  if (!decomposeAffine(m, &p)) return m;
  switch (part) {
    case Part::RotationZ: p.angle = floatOf(v); break;
    case Part::Scale: p.scale_x = p.scale_y = floatOf(v); break;
    case Part::ScaleX: p.scale_x = floatOf(v); break;
    case Part::ScaleY: p.scale_y = floatOf(v); break;
    // Only the offsets of rest change; its a, b, c and d carry the remainder of the matrix and
    // must reach the compose step intact.
    case Part::Translation: {
      DXSize s = sizeOf(v);
      p.rest.tx = s.width;
      p.rest.ty = s.height;
      break;
    }
    case Part::TranslationX: p.rest.tx = floatOf(v); break;
    default: p.rest.ty = floatOf(v); break;
  }
  DXAffineTransform out;
  LV_DXAffineTransformCompose(&out, &p);
  return out;
}

// The value must already be known to be an MRAffineTransform, since the cast is unchecked. The
// order m11, m12, m21, m22, tX, tY matches a, b, c, d, tx, ty, and LVStructuredValueWithComponent
// relies on the same order to convert back.
DXAffineTransform affineOf(const MRObject* value) {
  MRAffineTransformStruct s = static_cast<const MRAffineTransform*>(value)->transformStruct();
  return DXAffineTransform{s.m11, s.m12, s.m21, s.m22, s.tX, s.tY};
}

}  // namespace

int LVStructuredValueType(const MRObject* value) {
  if (!value) return 0;
  // Recognised by its class, while the kinds below are told apart by the type encoding of an
  // MRValue.
  if (value->isKindOfClass(MRAffineTransform::classRecord())) return kLVValueAffineTransform;
  if (!value->isKindOfClass(MRValue::classRecord())) return 0;
  const char* type = static_cast<const MRValue*>(value)->objCType();
  // A boxed value with any other encoding falls out of the loop and gives 0, as does null.
  for (int code : {kLVValuePoint, kLVValueSize, kLVValueRect, kLVValueTransform}) {
    if (LVCompareTypeEncoding(type, code)) return code;
  }
  return 0;
}

Ref<MRObject> LVStructuredValueComponent(const MRObject* value, const char* c) {
  int type = LVStructuredValueType(value);
  // The cast waits inside a lambda because value is known to be an MRValue only in the branches
  // that call it.
  auto box = [value] { return static_cast<const MRValue*>(value); };
  switch (type) {
    case kLVValuePoint: {
      DXPoint p = box()->pointValue();
      if (is(c, "x")) return number(p.x);
      if (is(c, "y")) return number(p.y);
      return nullptr;
    }
    case kLVValueSize: {
      DXSize s = box()->sizeValue();
      if (is(c, "width")) return number(s.width);
      if (is(c, "height")) return number(s.height);
      return nullptr;
    }
    case kLVValueRect: {
      // For a rect at (10, 20) with size 30 by 40, "origin" gives the point (10, 20) and
      // "size.width" gives 30. Dotted names are compared whole, so the caller passes everything
      // after the property's key.
      DXRect r = box()->rectValue();
      if (is(c, "origin")) return MRValue::valueWithPoint(r.origin);
      if (is(c, "size")) return MRValue::valueWithSize(r.size);
      if (is(c, "origin.x")) return number(r.origin.x);
      if (is(c, "origin.y")) return number(r.origin.y);
      if (is(c, "size.width")) return number(r.size.width);
      if (is(c, "size.height")) return number(r.size.height);
      return nullptr;
    }
    case kLVValueTransform: {
      Part part = transformPart(c);
      return part == Part::None ? nullptr : readTransform(box()->LVTransform3DValue(), part);
    }
    case kLVValueAffineTransform: {
      Part part = transformPart(c);
      // The name is checked as well as the part, since "rotation.z" maps to the same part as
      // "rotation" but is no component of an affine transform.
      if (!isAffinePart(part) || is(c, "rotation.z")) return nullptr;
      return readAffine(affineOf(value), part);
    }
    default: return nullptr;
  }
}

Ref<MRObject> LVStructuredValueWithComponent(const MRObject* value, const char* c, const MRObject* v) {
  int type = LVStructuredValueType(value);
  auto box = [value] { return static_cast<const MRValue*>(value); };
  switch (type) {
    case kLVValuePoint: {
      // Works on a local copy: writing 5 to "x" of (1, 2) returns a new box with (5, 2).
      DXPoint p = box()->pointValue();
      if (is(c, "x")) p.x = floatOf(v);
      else if (is(c, "y")) p.y = floatOf(v);
      else return nullptr;
      return MRValue::valueWithPoint(p);
    }
    case kLVValueSize: {
      DXSize s = box()->sizeValue();
      if (is(c, "width")) s.width = floatOf(v);
      else if (is(c, "height")) s.height = floatOf(v);
      else return nullptr;
      return MRValue::valueWithSize(s);
    }
    case kLVValueRect: {
      DXRect r = box()->rectValue();
      // Replacing the origin keeps the size, and the other way round.
      if (is(c, "origin")) r.origin = pointOf(v);
      else if (is(c, "size")) r.size = sizeOf(v);
      else if (is(c, "origin.x")) r.origin.x = floatOf(v);
      else if (is(c, "origin.y")) r.origin.y = floatOf(v);
      else if (is(c, "size.width")) r.size.width = floatOf(v);
      else if (is(c, "size.height")) r.size.height = floatOf(v);
      else return nullptr;
      return MRValue::valueWithRect(r);
    }
    case kLVValueTransform: {
      Part part = transformPart(c);
      if (part == Part::None) return nullptr;
      // A transform that cannot be decomposed still gives a non-null result, so the caller takes
      // the write as handled.
      return MRValue::valueWithLVTransform3D(writeTransform(box()->LVTransform3DValue(), part, v));
    }
    case kLVValueAffineTransform: {
      Part part = transformPart(c);
      if (!isAffinePart(part) || is(c, "rotation.z")) return nullptr;
      DXAffineTransform m = writeAffine(affineOf(value), part, v);
      // A fresh object is filled, since changing the given one would also change it for its other
      // holders.
      Ref<MRAffineTransform> t = MRAffineTransform::transform();
      t->setTransformStruct(MRAffineTransformStruct{m.a, m.b, m.c, m.d, m.tx, m.ty});
      return t;
    }
    default: return nullptr;
  }
}
