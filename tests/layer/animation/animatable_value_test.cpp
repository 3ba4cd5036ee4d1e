// Animatable values: interpolation, addition and distance per kind of
// value. The image API's vector and colour classes are stood in for by
// classes of the same names and selectors.

#include "layer/animation/animatable_value.h"

#include <gtest/gtest.h>

#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/model/render_value.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/objects/vector.h"

namespace {

// Stands in for the image API's vector: count, valueAtIndex: and the
// class method vectorWithValues:count:.
class StandInVector : public MRObject {
  MR_DECLARE_CLASS(StandInVector, MRObject)
 public:
  StandInVector() = default;
  size_t count() const { return values.size(); }
  // An index past the end reads as 0 rather than running off the storage.
  double valueAtIndex(size_t i) const { return i < values.size() ? values[i] : 0; }
  std::vector<double> values;
};

// Stands in for the image API's colour.
class StandInColor : public MRObject {
  MR_DECLARE_CLASS(StandInColor, MRObject)
 public:
  StandInColor() = default;
  double red() const { return c[0]; }
  double green() const { return c[1]; }
  double blue() const { return c[2]; }
  double alpha() const { return c[3]; }
  // In the order red, green, blue, alpha. The zeros make a fresh colour fully transparent black,
  // which ArraysVectorsAndColours uses as its first endpoint.
  double c[4] = {};
};

// Body of the class method, so the receiver and selector come first and are ignored. The numbers
// are copied into the new vector, so the caller's buffer need not outlive the call.
MRObject* makeVector(MRObject*, MRSelector, const double* values, size_t count) {
  Ref<StandInVector> v = MRMake<StandInVector>();
  v->values.assign(values, values + count);
  // leak() hands the Ref's own reference to the autorelease pool, so the raw pointer stays valid
  // after v goes away. A pool must be in place, which is why the tests that build vectors or
  // colours open one first.
  return v.leak()->autorelease();
}

// Follows the same ownership pattern as makeVector: the result belongs to the current autorelease
// pool.
MRObject* makeColor(MRObject*, MRSelector, double r, double g, double b, double a) {
  Ref<StandInColor> c = MRMake<StandInColor>();
  c->c[0] = r, c->c[1] = g, c->c[2] = b, c->c[3] = a;
  return c.leak()->autorelease();
}

}  // namespace

// The runtime name differs from the C++ name, but classRecord() of the C++ type is what the tests
// compare results against. Member functions are wrapped by MRImplementation, while makeVector
// spells out receiver and selector itself and is added directly.
MR_DEFINE_CLASS_NAMED(StandInVector, "JXVector", MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("count"), MRImplementation<&StandInVector::count>());
  cls->addMethod(MR_SELECTOR("valueAtIndex:"), MRImplementation<&StandInVector::valueAtIndex>());
  cls->addClassMethod(MR_SELECTOR("vectorWithValues:count:"), &makeVector);
})

MR_DEFINE_CLASS_NAMED(StandInColor, "JXColor", MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("red"), MRImplementation<&StandInColor::red>());
  cls->addMethod(MR_SELECTOR("green"), MRImplementation<&StandInColor::green>());
  cls->addMethod(MR_SELECTOR("blue"), MRImplementation<&StandInColor::blue>());
  cls->addMethod(MR_SELECTOR("alpha"), MRImplementation<&StandInColor::alpha>());
  cls->addClassMethod(MR_SELECTOR("colorWithRed:green:blue:alpha:"), &makeColor);
})

namespace {

// Rewraps the number as a plain object reference, the form in which the tests hand values of every
// kind to the LV functions.
Ref<MRObject> num(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v).get()); }
// The cast is unchecked, so this may be used only where the result is known to be a number.
double num_of(const Ref<MRObject>& o) { return static_cast<MRNumber*>(o.get())->doubleValue(); }

Ref<MRObject> vec(std::vector<double> v) {
  Ref<StandInVector> made = MRMake<StandInVector>();
  made->values = std::move(v);
  return Ref<MRObject>(made.get());
}
// Uses EXPECT because gtest's ASSERT macros need a function returning void. A null result becomes
// an empty vector, so the caller's comparison fails instead of the test crashing.
std::vector<double> vec_of(const Ref<MRObject>& o) {
  EXPECT_TRUE(o && o->isKindOfClass(StandInVector::classRecord()));
  return o ? static_cast<StandInVector*>(o.get())->values : std::vector<double>{};
}

Ref<MRObject> rect(double x, double y, double w, double h) {
  return Ref<MRObject>(MRValue::valueWithRect({{x, y}, {w, h}}).get());
}

TEST(AnimatableValue, NumbersPointsSizesAndRects) {
  MRAutoreleasePool pool;
  // The third argument multiplies the second value before it is added: 2 + 3 * -1 = -1.
  EXPECT_EQ(num_of(LV_addValue(num(2).get(), num(3).get(), -1)), -1);
  // 10 + (20 - 10) * 0.25 = 12.5. The fraction is exact in binary, so plain equality holds.
  EXPECT_EQ(num_of(LV_interpolateValue(num(10).get(), num(20).get(), 0.25f)), 12.5);
  // The distance is the absolute difference, |3 - (-1)| = 4, so it does not depend on which value
  // is larger.
  EXPECT_EQ(LV_distanceToValue(num(3).get(), num(-1).get()), 4);

  Ref<MRObject> a = Ref<MRObject>(MRValue::valueWithPoint({0, 0}).get());
  Ref<MRObject> b = Ref<MRObject>(MRValue::valueWithPoint({3, 4}).get());
  const DXPoint p = static_cast<MRValue*>(LV_interpolateValue(a.get(), b.get(), 0.5f).get())->pointValue();
  EXPECT_EQ(p.x, 1.5);
  EXPECT_EQ(p.y, 2);
  // Points use the straight-line distance: sqrt(3 * 3 + 4 * 4) = 5.
  EXPECT_EQ(LV_distanceToValue(a.get(), b.get()), 5);
  // The multiplier applies to each coordinate, so x is 3 + 3 * 2 = 9.
  const DXPoint q = static_cast<MRValue*>(LV_addValue(b.get(), b.get(), 2).get())->pointValue();
  EXPECT_EQ(q.x, 9);

  Ref<MRObject> s = Ref<MRObject>(MRValue::valueWithSize({2, 4}).get());
  // A multiplier of -1 subtracts: the width is 2 - 2 = 0.
  const DXSize sz = static_cast<MRValue*>(LV_addValue(s.get(), s.get(), -1).get())->sizeValue();
  EXPECT_EQ(sz.width, 0);

  const DXRect r = static_cast<MRValue*>(
                       LV_interpolateValue(rect(0, 0, 10, 10).get(), rect(10, 10, 10, 10).get(), 0.5f).get())
                       ->rectValue();
  // Origin and size interpolate separately: the origin goes halfway from (0, 0) to (10, 10) and
  // the equal sizes stay 10 by 10.
  EXPECT_TRUE(DXRectEqualToRect(r, DXRect{{5, 5}, {10, 10}}));
  // Rects do not get the straight-line measure that points do: the origins are 5 apart on both
  // axes, yet the distance is 1.
  EXPECT_EQ(LV_distanceToValue(rect(0, 0, 1, 1).get(), rect(5, 5, 1, 1).get()), 1);
}

TEST(AnimatableValue, Transforms) {
  MRAutoreleasePool pool;
  // Affine: receiver plus a translation by (1, 0) times -2 is the
  // translation by (-2, 0) followed by the receiver.
  const MRAffineTransformStruct scale{2, 0, 0, 2, 0, 0};
  Ref<MRObject> receiver = Ref<MRObject>(MRAffineTransform::transformWithStruct(scale).get());
  Ref<MRObject> shift = Ref<MRObject>(MRAffineTransform::transformWithStruct({1, 0, 0, 1, 1, 0}).get());
  const MRAffineTransformStruct sum =
      static_cast<MRAffineTransform*>(LV_addValue(receiver.get(), shift.get(), -2).get())->transformStruct();
  EXPECT_EQ(sum.m11, 2);
  // A point x is moved first and scaled second, 2 * (x - 2) = 2x - 4, hence -4. The opposite order
  // would leave -2 here.
  EXPECT_EQ(sum.tX, -4);  // (-2, 0) then scaled by 2
  EXPECT_EQ(sum.tY, 0);
  // A multiplier of 0 contributes no translation, so the receiver's scale comes back unchanged.
  const MRAffineTransformStruct same =
      static_cast<MRAffineTransform*>(LV_addValue(receiver.get(), shift.get(), 0).get())->transformStruct();
  EXPECT_EQ(same.m11, 2);
  EXPECT_EQ(same.tX, 0);

  Ref<MRObject> id = Ref<MRObject>(MRValue::valueWithLVTransform3D(LVTransform3DIdentity).get());
  Ref<MRObject> turn = Ref<MRObject>(MRValue::valueWithLVTransform3D(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1)).get());
  const LVTransform3D half =
      static_cast<MRValue*>(LV_interpolateValue(id.get(), turn.get(), 0.5f).get())->LVTransform3DValue();
  // Half of a quarter turn is a 45 degree rotation, with m11 about 0.707. Blending the matrices
  // entry by entry would give (1 + 0) / 2 = 0.5 and fail.
  EXPECT_NEAR(half.m11, std::cos(M_PI / 4), 1e-6);
  // For 3D transforms the multiplier repeats the transform: two quarter turns make a half turn,
  // whose m11 is cos(pi) = -1.
  const LVTransform3D twice = static_cast<MRValue*>(LV_addValue(id.get(), turn.get(), 2).get())->LVTransform3DValue();
  EXPECT_NEAR(twice.m11, -1, 1e-12);
  // A negative multiplier applies the inverse, a quarter turn the other way, so m12 is sin(-pi /
  // 2) = -1.
  const LVTransform3D back = static_cast<MRValue*>(LV_addValue(id.get(), turn.get(), -1).get())->LVTransform3DValue();
  EXPECT_NEAR(back.m12, -1, 1e-12);
}

TEST(AnimatableValue, ArraysVectorsAndColours) {
  MRAutoreleasePool pool;
  Ref<MRArray> a = MRArray::arrayWithObjects({num(0).get(), num(10).get(), num(5).get()});
  Ref<MRArray> b = MRArray::arrayWithObjects({num(10).get(), num(20).get()});
  Ref<MRObject> mixed = LV_interpolateValue(a.get(), b.get(), 0.5f);
  auto* list = static_cast<MRArray*>(mixed.get());
  // Arrays of unequal length are cut to the shorter one, so the 5 in the first array has no
  // partner and is dropped. Element 1 is halfway from 10 to 20.
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(static_cast<MRNumber*>(list->objectAtIndex(1))->doubleValue(), 15);

  // Unlike arrays, vectors keep the longer length and the missing component counts as 0: the third
  // is 3 + (0 - 3) * 0.5 = 1.5.
  EXPECT_EQ(vec_of(LV_interpolateValue(vec({1, 2, 3}).get(), vec({3, 4}).get(), 0.5f)), (std::vector<double>{2, 3, 1.5}));
  // The shorter receiver is padded as well: 1 + 1 * 3 = 4 and 0 + 2 * 3 = 6.
  EXPECT_EQ(vec_of(LV_addValue(vec({1}).get(), vec({1, 2}).get(), 3)), (std::vector<double>{4, 6}));
  // Distance compares just the components both vectors have, sqrt(3 * 3 + 4 * 4) = 5, and the
  // extra 100 plays no part.
  EXPECT_EQ(LV_distanceToValue(vec({1, 2}).get(), vec({4, 6, 100}).get()), 5);

  Ref<StandInColor> c1 = MRMake<StandInColor>();
  Ref<StandInColor> c2 = MRMake<StandInColor>();
  // Opaque red against the transparent black of c1 differs by 1 in red and by 1 in alpha, which
  // gives the distance sqrt(2) below. Alpha therefore counts in the distance.
  c2->c[0] = 1, c2->c[3] = 1;
  Ref<MRObject> c = LV_interpolateValue(c1.get(), c2.get(), 0.25f);
  ASSERT_TRUE(c && c->isKindOfClass(StandInColor::classRecord()));
  EXPECT_EQ(static_cast<StandInColor*>(c.get())->red(), 0.25);
  EXPECT_EQ(LV_distanceToValue(c1.get(), c2.get()), std::sqrt(2.0));

  Ref<DXColor> black = DXColorCreateGenericRGB(0, 0, 0, 1);
  Ref<DXColor> white = DXColorCreateGenericRGB(1, 1, 1, 1);
  Ref<MRObject> grey = LV_interpolateValue(black.get(), white.get(), 0.5f);
  ASSERT_TRUE(grey && grey->isKindOfClass(DXColor::classRecord()));
  EXPECT_NEAR(DXColorGetComponents(static_cast<DXColor*>(grey.get()))[1], 0.5, 1e-9);
  // Both alphas are 1, so just the three colour channels differ, each by 1.
  EXPECT_NEAR(LV_distanceToValue(black.get(), white.get()), std::sqrt(3.0), 1e-9);
}

TEST(AnimatableValue, PathsAndOtherObjects) {
  MRAutoreleasePool pool;
  Ref<DXPath> p = DXPathCreateMutable();
  DXPathMoveToPoint(p.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(p.get(), nullptr, 10, 0);
  Ref<DXPath> q = DXPathCreateMutable();
  DXPathMoveToPoint(q.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(q.get(), nullptr, 0, 10);
  // Both paths are one move and one line, so their points pair up. The line ends (10, 0) and (0,
  // 10) meet halfway at (5, 5).
  Ref<MRObject> mid = LV_interpolateValue(p.get(), q.get(), 0.5f);
  ASSERT_TRUE(mid && mid->isKindOfClass(DXPath::classRecord()));
  const DXPoint end = DXPathGetCurrentPoint(static_cast<DXPath*>(mid.get()));
  EXPECT_EQ(end.x, 5);
  EXPECT_EQ(end.y, 5);
  // Paths are not added: the receiver itself is returned, compared here by address, whatever the
  // multiplier.
  EXPECT_EQ(LV_addValue(p.get(), q.get(), 3).get(), p.get());

  Ref<MRObject> s1 = Ref<MRObject>(MRString::stringWithUTF8String("a").get());
  Ref<MRObject> s2 = Ref<MRObject>(MRString::stringWithUTF8String("b").get());
  // Strings cannot be blended, so the result is one of the two objects: the first below a fraction
  // of 0.5, the second from exactly 0.5 on.
  EXPECT_EQ(LV_interpolateValue(s1.get(), s2.get(), 0.49f).get(), s1.get());
  EXPECT_EQ(LV_interpolateValue(s1.get(), s2.get(), 0.5f).get(), s2.get());
  EXPECT_EQ(LV_addValue(s1.get(), s2.get(), 1).get(), s1.get());
  // With nothing numeric to measure, the two strings are a fixed 1 apart.
  EXPECT_EQ(LV_distanceToValue(s1.get(), s2.get()), 1);
  // Values of different kinds switch too.
  EXPECT_EQ(LV_interpolateValue(num(1).get(), s2.get(), 0.7f).get(), s2.get());
}

TEST(AnimatableValue, ImageValuesAsRenderValues) {
  MRAutoreleasePool pool;
  Ref<StandInColor> c = MRMake<StandInColor>();
  c->c[0] = 1, c->c[1] = 0.5, c->c[2] = 0, c->c[3] = 0.5;
  Ref<LV::Render::Object> r = LV_copyRenderValue(c.get());
  ASSERT_TRUE(r && r->type() == LV::Render::kTypeVector);
  auto* v = static_cast<LV::Render::Vector*>(r.get());
  // The colour channels are multiplied by alpha and alpha itself is kept: 1 * 0.5, 0.5 * 0.5, 0 *
  // 0.5, then 0.5.
  EXPECT_EQ(std::vector<double>(v->values(), v->values() + v->count()), (std::vector<double>{0.5, 0.25, 0, 0.5}));
  // A plain vector passes through with its values untouched. Assigning r drops its hold on the
  // colour's vector, so v has to be fetched again before use.
  r = LV_copyRenderValue(vec({1, 2, 3}).get());
  ASSERT_TRUE(r && r->type() == LV::Render::kTypeVector);
  v = static_cast<LV::Render::Vector*>(r.get());
  EXPECT_EQ(std::vector<double>(v->values(), v->values() + v->count()), (std::vector<double>{1, 2, 3}));
}

}  // namespace
