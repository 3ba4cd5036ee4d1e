/*
 * Does plain value arithmetic on points, sizes, rectangles and affine transforms, sharing nothing
 * but the constants. A rectangle may have a negative size, so edges are read only after
 * standardizing it. Union and intersection deal with the null and infinite rectangles before any
 * arithmetic. Points are row vectors, so a concatenation applies its first transform first, and
 * the translate, scale and rotate helpers rely on that to put their step ahead of the given
 * transform.
 */
#include "platform/dizuzi/geometry.h"

#include <cfloat>
#include <cmath>

extern "C" {

const DXPoint DXPointZero = {0.0, 0.0};
const DXSize DXSizeZero = {0.0, 0.0};
const DXRect DXRectZero = {{0.0, 0.0}, {0.0, 0.0}};
// The infinite origin is the mark of null. It is what an intersection without overlap returns, and
// it adds nothing to a union, unlike DXRectZero, which is a real place at the origin.
const DXRect DXRectNull = {{INFINITY, INFINITY}, {0.0, 0.0}};
// Half the largest double on each side, so that origin + size stays finite.
const DXRect DXRectInfinite = {{-DBL_MAX / 2, -DBL_MAX / 2}, {DBL_MAX, DBL_MAX}};
const DXAffineTransform DXAffineTransformIdentity = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

DXPoint DXPointMake(double x, double y) { return DXPoint{x, y}; }

DXSize DXSizeMake(double width, double height) { return DXSize{width, height}; }

DXRect DXRectMake(double x, double y, double width, double height) {
  return DXRect{{x, y}, {width, height}};
}

bool DXPointEqualToPoint(DXPoint a, DXPoint b) { return a.x == b.x && a.y == b.y; }

bool DXSizeEqualToSize(DXSize a, DXSize b) {
  return a.width == b.width && a.height == b.height;
}

// Turns negative sizes positive without moving the area covered: x 10 with width -4 becomes x 6
// with width 4. The origin has to move before the sign changes, as it needs the negative size.
DXRect DXRectStandardize(DXRect r) {
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

double DXRectGetMinX(DXRect r) { return DXRectStandardize(r).origin.x; }
double DXRectGetMinY(DXRect r) { return DXRectStandardize(r).origin.y; }

double DXRectGetMaxX(DXRect r) {
  r = DXRectStandardize(r);
  return r.origin.x + r.size.width;
}

double DXRectGetMaxY(DXRect r) {
  r = DXRectStandardize(r);
  return r.origin.y + r.size.height;
}

double DXRectGetMidX(DXRect r) {
  r = DXRectStandardize(r);
  return r.origin.x + r.size.width * 0.5;
}

double DXRectGetMidY(DXRect r) {
  r = DXRectStandardize(r);
  return r.origin.y + r.size.height * 0.5;
}

// Standardizing changes only the sign of a size, so the absolute value is enough here.
double DXRectGetWidth(DXRect r) { return std::fabs(r.size.width); }
double DXRectGetHeight(DXRect r) { return std::fabs(r.size.height); }

// One coordinate at positive infinity is enough; the size is not looked at.
bool DXRectIsNull(DXRect r) {
  return r.origin.x == INFINITY || r.origin.y == INFINITY;
}

// An exact match on all four fields; a rectangle that is merely huge is not infinite.
bool DXRectIsInfinite(DXRect r) {
  return r.origin.x == DXRectInfinite.origin.x && r.origin.y == DXRectInfinite.origin.y &&
         r.size.width == DXRectInfinite.size.width &&
         r.size.height == DXRectInfinite.size.height;
}

// A negative size is not empty: width -4 covers the same area as width 4.
bool DXRectIsEmpty(DXRect r) {
  if (DXRectIsNull(r)) return true;
  // A NaN size fails both comparisons and counts as empty.
  return !(r.size.width != 0.0 && r.size.height != 0.0) || std::isnan(r.size.width) ||
         std::isnan(r.size.height);
}

DXRect DXRectIntegral(DXRect r) {
  // For null, infinity minus infinity below would give a NaN size.
  if (DXRectIsNull(r) || DXRectIsInfinite(r)) return r;
  r = DXRectStandardize(r);
  double x0 = std::floor(r.origin.x);
  double y0 = std::floor(r.origin.y);
  double x1 = std::ceil(r.origin.x + r.size.width);
  double y1 = std::ceil(r.origin.y + r.size.height);
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Positive amounts shrink and negative ones grow, on both sides. Width 10 with dx 3 leaves width
// 4, starting 3 further along.
DXRect DXRectInset(DXRect r, double dx, double dy) {
  if (DXRectIsNull(r)) return r;
  r = DXRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2.0 * dx;
  r.size.height -= 2.0 * dy;
  // Width 10 with dx 6 comes to -2. Left as it is, a later standardize would turn that into a real
  // rectangle of width 2. A size of exactly 0 is kept.
  if (r.size.width < 0 || r.size.height < 0) return DXRectNull;
  return r;
}

// The size passes through as given, even when negative.
DXRect DXRectOffset(DXRect r, double dx, double dy) {
  if (DXRectIsNull(r)) return r;
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

// Only null is ignored; a zero-sized rectangle still stretches the result to reach its origin.
DXRect DXRectUnion(DXRect a, DXRect b) {
  if (DXRectIsNull(a)) return b;
  if (DXRectIsNull(b)) return a;
  if (DXRectIsInfinite(a) || DXRectIsInfinite(b)) return DXRectInfinite;
  a = DXRectStandardize(a);
  b = DXRectStandardize(b);
  // The result spans any gap: 0 to 4 and 6 to 9 give 0 to 9.
  double x0 = std::fmin(a.origin.x, b.origin.x);
  double y0 = std::fmin(a.origin.y, b.origin.y);
  double x1 = std::fmax(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double y1 = std::fmax(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

DXRect DXRectIntersection(DXRect a, DXRect b) {
  if (DXRectIsNull(a) || DXRectIsNull(b)) return DXRectNull;
  if (DXRectIsInfinite(a)) return DXRectStandardize(b);
  if (DXRectIsInfinite(b)) return DXRectStandardize(a);
  a = DXRectStandardize(a);
  b = DXRectStandardize(b);
  // The later start and the earlier end: 0 to 10 and 6 to 15 give 6 to 10, width 4. For 0 to 5 and
  // 7 to 9 the start 7 lies past the end 5, so there is no overlap.
  double x0 = std::fmax(a.origin.x, b.origin.x);
  double y0 = std::fmax(a.origin.y, b.origin.y);
  double x1 = std::fmin(a.origin.x + a.size.width, b.origin.x + b.size.width);
  double y1 = std::fmin(a.origin.y + a.size.height, b.origin.y + b.size.height);
  // Touching edges still give a zero-sized overlap; separated ones give null.
  if (!(x1 >= x0) || !(y1 >= y0)) return DXRectNull;
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Rectangles that only touch have a zero-sized intersection, which is empty, so they do not count
// as intersecting.
bool DXRectIntersectsRect(DXRect a, DXRect b) {
  return !DXRectIsEmpty(DXRectIntersection(a, b));
}

// The low edges are inside and the high edges outside: x 0 with width 10 holds 0 but not 10.
// Neighbours sharing an edge therefore never both hold a point on it, and an empty rectangle holds
// none.
bool DXRectContainsPoint(DXRect r, DXPoint p) {
  if (DXRectIsNull(r)) return false;
  r = DXRectStandardize(r);
  return r.origin.x <= p.x && p.x < r.origin.x + r.size.width && r.origin.y <= p.y &&
         p.y < r.origin.y + r.size.height;
}

// Shared edges count as inside, so a rectangle contains itself. Null contains nothing, not even
// null, but lies within every other rectangle.
bool DXRectContainsRect(DXRect a, DXRect b) {
  if (DXRectIsNull(a)) return false;
  if (DXRectIsNull(b)) return true;
  a = DXRectStandardize(a);
  b = DXRectStandardize(b);
  return a.origin.x <= b.origin.x && a.origin.y <= b.origin.y &&
         b.origin.x + b.size.width <= a.origin.x + a.size.width &&
         b.origin.y + b.size.height <= a.origin.y + a.size.height;
}

// All nulls are equal, whatever their other fields. Other rectangles are compared by area covered,
// so x 10 with width -4 equals x 6 with width 4.
bool DXRectEqualToRect(DXRect a, DXRect b) {
  bool an = DXRectIsNull(a), bn = DXRectIsNull(b);
  if (an || bn) return an && bn;
  a = DXRectStandardize(a);
  b = DXRectStandardize(b);
  return DXPointEqualToPoint(a.origin, b.origin) && DXSizeEqualToSize(a.size, b.size);
}

DXAffineTransform DXAffineTransformMake(double a, double b, double c, double d, double tx,
                                        double ty) {
  return DXAffineTransform{a, b, c, d, tx, ty};
}

DXAffineTransform DXAffineTransformMakeTranslation(double tx, double ty) {
  return DXAffineTransform{1.0, 0.0, 0.0, 1.0, tx, ty};
}

DXAffineTransform DXAffineTransformMakeScale(double sx, double sy) {
  return DXAffineTransform{sx, 0.0, 0.0, sy, 0.0, 0.0};
}

// The angle is in radians. A quarter turn takes (1, 0) to (0, 1), up to rounding.
DXAffineTransform DXAffineTransformMakeRotation(double angle) {
  double s = std::sin(angle), c = std::cos(angle);
  return DXAffineTransform{c, s, -s, c, 0.0, 0.0};
}

// Exact, so a full turn whose sine is not quite 0 is not the identity.
bool DXAffineTransformIsIdentity(DXAffineTransform t) {
  return DXAffineTransformEqualToTransform(t, DXAffineTransformIdentity);
}

bool DXAffineTransformEqualToTransform(DXAffineTransform t1, DXAffineTransform t2) {
  return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx &&
         t1.ty == t2.ty;
}

// Applies t1, then t2. Moving by 5 and then scaling by 2 gives tx 5 * 2 = 10 and takes x 1 to 12;
// the other order takes it to 7.
DXAffineTransform DXAffineTransformConcat(DXAffineTransform t1, DXAffineTransform t2) {
  DXAffineTransform r;
  r.a = t1.a * t2.a + t1.b * t2.c;
  r.b = t1.a * t2.b + t1.b * t2.d;
  r.c = t1.c * t2.a + t1.d * t2.c;
  r.d = t1.c * t2.b + t1.d * t2.d;
  r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
  r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
  return r;
}

DXAffineTransform DXAffineTransformInvert(DXAffineTransform t) {
  double det = t.a * t.d - t.b * t.c;
  // A transform that cannot be inverted comes back unchanged, with no other sign to the caller.
  if (det == 0.0 || std::isnan(det)) return t;
  double r = 1.0 / det;
  DXAffineTransform i;
  i.a = t.d * r;
  i.b = -t.b * r;
  i.c = -t.c * r;
  i.d = t.a * r;
  // The offset undoes the move after the inverse scale: for scale 2 and tx 10, det is 4 and this
  // is -20 / 4 = -5, so x 12 goes back to 12 * 0.5 - 5 = 1.
  i.tx = (t.c * t.ty - t.d * t.tx) * r;
  i.ty = (t.b * t.tx - t.a * t.ty) * r;
  return i;
}

// The move happens in the space before t: with t a scale by 2 and tx 5, x 1 goes to (1 + 5) * 2 =
// 12.
DXAffineTransform DXAffineTransformTranslate(DXAffineTransform t, double tx, double ty) {
  return DXAffineTransformConcat(DXAffineTransformMakeTranslation(tx, ty), t);
}

DXAffineTransform DXAffineTransformScale(DXAffineTransform t, double sx, double sy) {
  return DXAffineTransformConcat(DXAffineTransformMakeScale(sx, sy), t);
}

DXAffineTransform DXAffineTransformRotate(DXAffineTransform t, double angle) {
  return DXAffineTransformConcat(DXAffineTransformMakeRotation(angle), t);
}

// a and b weigh x, c and d weigh y; DXAffineTransformConcat depends on this layout.
DXPoint DXPointApplyAffineTransform(DXPoint p, DXAffineTransform t) {
  return DXPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

}  // extern "C"
