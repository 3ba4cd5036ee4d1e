// Animatable values: the arithmetic per kind of value.

#include "layer/animation/animatable_value.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/image_values.h"
#include "layer/model/value_type.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "render/objects/path.h"
#include "toolkit/color.h"
#include "toolkit/transform_decompose.h"

namespace {

// The three exported functions sort both operands into a Kind and switch on it. Arithmetic needs
// equal kinds, except that the two colour kinds may be mixed with each other. kOther and kValue
// have no arithmetic, and kPath can only be interpolated.
enum class Kind { kOther, kNumber, kPoint, kSize, kRect, kTransform, kValue, kAffine, kArray, kVector, kJXColor, kColor, kPath };

// Null is classed as kOther, so the exported functions can be given null operands without
// dereferencing them. The tests run in order and the first match wins: an object that passes both
// the number and the value test counts as a number.
Kind kind_of(const MRObject* o) {
  if (!o) return Kind::kOther;
  if (o->isKindOfClass(MRNumber::classRecord())) return Kind::kNumber;
  if (o->isKindOfClass(MRValue::classRecord())) {
    const char* type = static_cast<const MRValue*>(o)->objCType();
    if (LVCompareTypeEncoding(type, kLVValuePoint)) return Kind::kPoint;
    if (LVCompareTypeEncoding(type, kLVValueSize)) return Kind::kSize;
    if (LVCompareTypeEncoding(type, kLVValueRect)) return Kind::kRect;
    if (LVCompareTypeEncoding(type, kLVValueTransform)) return Kind::kTransform;
    // A boxed value of any other encoding stops here and is not tried against the classes below.
    return Kind::kValue;
  }
  if (o->isKindOfClass(MRAffineTransform::classRecord())) return Kind::kAffine;
  if (o->isKindOfClass(MRArray::classRecord())) return Kind::kArray;
  if (o->isKindOfClass(DXColor::classRecord())) return Kind::kColor;
  if (o->isKindOfClass(DXPath::classRecord())) return Kind::kPath;
  if (LVIsImageVector(o)) return Kind::kVector;
  if (LVIsImageColor(o)) return Kind::kJXColor;
  return Kind::kOther;
}

// These casts are unchecked, so call them only after kind_of has confirmed the operand's class.
double number(MRObject* o) { return static_cast<MRNumber*>(o)->doubleValue(); }
const MRValue* value(MRObject* o) { return static_cast<const MRValue*>(o); }

// Both operands are read in the one generic RGB space, so that mixing component by component is
// meaningful even when the colours were made in different spaces. make_color builds its result in
// that same space.
void color_components(MRObject* c, double out[4]) {
  LV_DXColorGetRGBComponents(static_cast<DXColor*>(c), LVGetColorSpace(kLVColorSpaceGenericRGB), out);
}

Ref<MRObject> make_color(const double c[4]) {
  return Ref<MRObject>(DXColorCreate(LVGetColorSpace(kLVColorSpaceGenericRGB), c).get());
}

// Four components of either colour kind.
void components(Kind kind, MRObject* c, double out[4]) {
  if (kind == Kind::kJXColor) {
    LVImageColorComponents(c, out);
  } else {
    color_components(c, out);
  }
}

// The result takes the kind of the first operand; like serves as the model only for an image
// colour and is ignored otherwise.
Ref<MRObject> make_like(Kind kind, MRObject* like, const double c[4]) {
  return kind == Kind::kJXColor ? LVImageColorMake(like, c) : make_color(c);
}

bool is_color(Kind k) { return k == Kind::kColor || k == Kind::kJXColor; }

// The switch from a to b happens at exactly 0.5, which already gives b.
Ref<MRObject> pick(MRObject* a, MRObject* b, float f) { return Ref<MRObject>(f < 0.5f ? a : b); }

// other^k applied before the receiver (k may be negative: the inverse).
LVTransform3D add_transform(LVTransform3D m, LVTransform3D other, int32_t k) {
  if (k == 0) return m;
  // Widened to 64 bits before negating, because the smallest int32_t has no positive counterpart
  // in 32 bits.
  int64_t n = k;
  if (n < 0) {
    // LVTransform3DInvert hands back its argument when there is no inverse, so such a transform is
    // applied as it is.
    other = LVTransform3DInvert(other);
    n = -n;
  }
  LVTransform3D power = LVTransform3DIdentity;
  // Raises other to the n-th power by repeated squaring, so the loop runs once per bit of n. For n
  // = 5 (binary 101), power takes other in the first round, nothing in the second and other^4 in
  // the third. The output may alias the inputs because the pointer forms read everything before
  // writing.
  for (uint64_t e = uint64_t(n); e; e >>= 1) {
    if (e & 1) LVTransform3DConcat_(&power, &power, &other);
    LVTransform3DConcat_(&other, &other, &other);
  }
  // With row vectors the left factor acts first. If other translates by 10 in x, k is 3 and m
  // scales by 2, the origin moves to 30 and then to 60.
  LVTransform3DConcat_(&m, &power, &m);
  return m;
}

// The same squaring scheme and factor order as add_transform, kept in the six-element affine form.
DXAffineTransform add_affine(DXAffineTransform m, DXAffineTransform other, int32_t k) {
  if (k == 0) return m;
  int64_t n = k;
  if (n < 0) {
    other = DXAffineTransformInvert(other);
    n = -n;
  }
  DXAffineTransform power = {1, 0, 0, 1, 0, 0};
  for (uint64_t e = uint64_t(n); e; e >>= 1) {
    if (e & 1) power = DXAffineTransformConcat(power, other);
    other = DXAffineTransformConcat(other, other);
  }
  return DXAffineTransformConcat(power, m);
}

DXAffineTransform affine_of(MRObject* o) {
  const MRAffineTransformStruct s = static_cast<MRAffineTransform*>(o)->transformStruct();
  return DXAffineTransform{s.m11, s.m12, s.m21, s.m22, s.tX, s.tY};
}

Ref<MRObject> make_affine(DXAffineTransform m) {
  return Ref<MRObject>(MRAffineTransform::transformWithStruct({m.a, m.b, m.c, m.d, m.tx, m.ty}).get());
}

Ref<MRObject> make_transform(const LVTransform3D& m) {
  return Ref<MRObject>(MRValue::valueWithLVTransform3D(m).get());
}

// A new array of op applied to the elements of two arrays pair by pair, as
// long as the shorter one.
template <class Op>
Ref<MRObject> pairwise(MRObject* a, MRObject* b, Op op) {
  const auto* x = static_cast<const MRArray*>(a);
  const auto* y = static_cast<const MRArray*>(b);
  // Surplus elements of the longer array are dropped: 3 and 5 elements give 3, and an empty array
  // gives an empty result.
  const size_t n = std::min(x->count(), y->count());
  // held owns the new elements while items passes bare pointers to the array constructor, so held
  // has to outlive that call.
  std::vector<Ref<MRObject>> held(n);
  std::vector<MRObject*> items(n);
  for (size_t i = 0; i < n; ++i) {
    held[i] = op(x->objectAtIndex(i), y->objectAtIndex(i));
    items[i] = held[i].get();
  }
  return Ref<MRObject>(MRArray::arrayWithObjects(items.data(), n).get());
}

}  // namespace

// f is not clamped here, so the component-wise kinds extrapolate outside 0 to 1. Operands of
// unlike kinds are not mixed; one of the two is returned whole.
Ref<MRObject> LV_interpolateValue(MRObject* a, MRObject* b, float f) {
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka != kb && !(is_color(ka) && is_color(kb))) return pick(a, b, f);
  switch (ka) {
    case Kind::kNumber: {
      const double x = number(a), y = number(b);
      // The result is boxed as a double even when both inputs were integers: 1 and 2 at 0.5 give
      // 1.5.
      return Ref<MRObject>(MRNumber::numberWithDouble(x + f * (y - x)).get());
    }
    case Kind::kPoint: {
      const DXPoint p = value(a)->pointValue(), q = value(b)->pointValue();
      return Ref<MRObject>(MRValue::valueWithPoint({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}).get());
    }
    case Kind::kSize: {
      const DXSize p = value(a)->sizeValue(), q = value(b)->sizeValue();
      return Ref<MRObject>(
          MRValue::valueWithSize({p.width + f * (q.width - p.width), p.height + f * (q.height - p.height)}).get());
    }
    case Kind::kRect: {
      const DXRect p = value(a)->rectValue(), q = value(b)->rectValue();
      const double x0 = p.origin.x + f * (q.origin.x - p.origin.x);
      const double y0 = p.origin.y + f * (q.origin.y - p.origin.y);
      // Opposite edges are interpolated and the size is their difference. From x 0, width 10 to x
      // 20, width 30 at 0.5, the edges become 10 and 30, giving width 20.
      const double px1 = p.origin.x + p.size.width, py1 = p.origin.y + p.size.height;
      const double qx1 = q.origin.x + q.size.width, qy1 = q.origin.y + q.size.height;
      const double x1 = px1 + f * (qx1 - px1), y1 = py1 + f * (qy1 - py1);
      return Ref<MRObject>(MRValue::valueWithRect({{x0, y0}, {x1 - x0, y1 - y0}}).get());
    }
    case Kind::kTransform: {
      const LVTransform3D p = value(a)->LVTransform3DValue(), q = value(b)->LVTransform3DValue();
      LVTransform3D m;
      LVTransform3DInterpolate(&m, &p, &q, f);
      return make_transform(m);
    }
    case Kind::kAffine:
      return make_affine(LV_DXAffineTransformInterpolate(affine_of(a), affine_of(b), f));
    case Kind::kArray:
      // Each pair is classified afresh, so nested arrays work, and a pair of unlike elements falls
      // back to a choice without affecting the rest.
      return pairwise(a, b, [f](MRObject* x, MRObject* y) { return LV_interpolateValue(x, y, f); });
    case Kind::kVector: {
      const std::vector<double> x = LVImageVectorValues(a), y = LVImageVectorValues(b);
      std::vector<double> out(std::max(x.size(), y.size()));
      for (size_t i = 0; i < out.size(); ++i) {
        // A missing entry counts as 0, so the result has the longer length, whereas arrays are cut
        // to the shorter. (4) and (2, 6) at 0.5 give (3, 3).
        const double p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        out[i] = p + f * (q - p);
      }
      return LVImageVectorMake(a, out);
    }
    case Kind::kColor:
    case Kind::kJXColor: {
      double x[4], y[4], out[4];
      components(ka, a, x);
      components(kb, b, y);
      for (int i = 0; i < 4; ++i) out[i] = x[i] + f * (y[i] - x[i]);
      return make_like(ka, a, out);
    }
    case Kind::kPath: {
      // Paths are converted to render paths, mixed there and converted back. Callers must expect
      // null, which is returned when a conversion fails or the mix does not yield a path.
      Ref<LV::Render::Path> p = LV::Render::Path::new_path(static_cast<DXPath*>(a));
      Ref<LV::Render::Path> q = LV::Render::Path::new_path(static_cast<DXPath*>(b));
      if (!p || !q) return nullptr;
      Ref<LV::Render::Object> mixed = LV::Render::mix_objects(p.get(), q.get(), f);
      if (!mixed || mixed->type() != LV::Render::kTypePath) return nullptr;
      return Ref<MRObject>(static_cast<LV::Render::Path*>(mixed.get())->dx_path());
    }
    default:
      return pick(a, b, f);
  }
}

// Computes a plus k times b, where a negative k subtracts. When the kinds do not match or have no
// addition, a is returned and b is ignored.
Ref<MRObject> LV_addValue(MRObject* a, MRObject* b, int32_t k) {
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka != kb && !(is_color(ka) && is_color(kb))) return Ref<MRObject>(a);
  switch (ka) {
    case Kind::kNumber:
      return Ref<MRObject>(MRNumber::numberWithDouble(number(a) + k * number(b)).get());
    case Kind::kPoint: {
      const DXPoint p = value(a)->pointValue(), q = value(b)->pointValue();
      return Ref<MRObject>(MRValue::valueWithPoint({p.x + k * q.x, p.y + k * q.y}).get());
    }
    case Kind::kSize: {
      const DXSize p = value(a)->sizeValue(), q = value(b)->sizeValue();
      return Ref<MRObject>(MRValue::valueWithSize({p.width + k * q.width, p.height + k * q.height}).get());
    }
    case Kind::kRect: {
      // Origin and size are summed separately, not by edges as in interpolation: x 0, width 10
      // plus twice x 5, width 3 gives x 10, width 16.
      const DXRect p = value(a)->rectValue(), q = value(b)->rectValue();
      return Ref<MRObject>(MRValue::valueWithRect({{p.origin.x + k * q.origin.x, p.origin.y + k * q.origin.y},
                                                   {p.size.width + k * q.size.width, p.size.height + k * q.size.height}})
                               .get());
    }
    case Kind::kTransform:
      // Transforms accumulate by composition, with b applied k times ahead of a, not by adding
      // matrix entries.
      return make_transform(add_transform(value(a)->LVTransform3DValue(), value(b)->LVTransform3DValue(), k));
    case Kind::kAffine:
      return make_affine(add_affine(affine_of(a), affine_of(b), k));
    case Kind::kArray:
      return pairwise(a, b, [k](MRObject* x, MRObject* y) { return LV_addValue(x, y, k); });
    case Kind::kVector: {
      const std::vector<double> x = LVImageVectorValues(a), y = LVImageVectorValues(b);
      std::vector<double> out(std::max(x.size(), y.size()));
      for (size_t i = 0; i < out.size(); ++i) out[i] = (i < x.size() ? x[i] : 0) + k * (i < y.size() ? y[i] : 0);
      return LVImageVectorMake(a, out);
    }
    case Kind::kColor:
    case Kind::kJXColor: {
      double x[4], y[4], out[4];
      components(ka, a, x);
      components(kb, b, y);
      // Sums are not clamped here, so a component can leave the 0 to 1 range: 0.8 + 2 * 0.3 is
      // 1.4.
      for (int i = 0; i < 4; ++i) out[i] = x[i] + k * y[i];
      return make_like(ka, a, out);
    }
    // Paths end up here too, since they have no addition.
    default:
      return Ref<MRObject>(a);
  }
}

// Euclidean distance for numbers, points, sizes, vectors and colours. Everything else, including
// unlike kinds, rectangles, transforms, arrays and paths, gives a flat 1, even when a and b are
// the same object, so a result of 1 does not prove that the values differ.
double LV_distanceToValue(MRObject* a, MRObject* b) {
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka != kb && !(is_color(ka) && is_color(kb))) return 1;
  switch (ka) {
    case Kind::kNumber:
      return std::fabs(number(b) - number(a));
    case Kind::kPoint: {
      const DXPoint p = value(a)->pointValue(), q = value(b)->pointValue();
      return std::hypot(q.x - p.x, q.y - p.y);
    }
    case Kind::kSize: {
      const DXSize p = value(a)->sizeValue(), q = value(b)->sizeValue();
      return std::hypot(q.width - p.width, q.height - p.height);
    }
    case Kind::kVector: {
      const std::vector<double> x = LVImageVectorValues(a), y = LVImageVectorValues(b);
      double sum = 0;
      // Only the entries both vectors have are compared, with no zero padding: (3) and (3, 7) are
      // at distance 0.
      for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) sum += (y[i] - x[i]) * (y[i] - x[i]);
      return std::sqrt(sum);
    }
    case Kind::kColor:
    case Kind::kJXColor: {
      double x[4], y[4];
      components(ka, a, x);
      components(kb, b, y);
      double sum = 0;
      // All four components weigh equally in the sum.
      for (int i = 0; i < 4; ++i) sum += (y[i] - x[i]) * (y[i] - x[i]);
      return std::sqrt(sum);
    }
    default:
      return 1;
  }
}
