/*
 * Checks how loosely typed property values become floats, transforms, rectangles and points, above
 * all when the input has the wrong type or length. What bad input yields depends on the converter:
 * the caller's default, zero, the identity, the null rectangle or an untouched output. The last
 * test covers rounding a rectangle inwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/value_converters.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

Ref<MRArray> numbers(std::initializer_list<double> values) {
  Ref<MRMutableArray> array = MRMutableArray::array();
  for (double v : values) array->addObject(MRNumber::numberWithDouble(v).get());
  return array;
}

TEST(ValueConverters, Floats) {
  Ref<MRObject> number = MRNumber::numberWithDouble(2.5);
  Ref<MRObject> text = MRString::stringWithUTF8String("2.5");
  EXPECT_EQ(fe_float_value(number.get(), 7), 2.5f);
  // A boolean does not count as a number here, so the default 7 is returned.
  EXPECT_EQ(fe_float_value(MRNumber::trueValue(), 7), 7.0f);
  EXPECT_EQ(fe_float_value(text.get(), 7), 7.0f);
  EXPECT_EQ(fe_float_value(nullptr, 7), 7.0f);
  EXPECT_EQ(fe_BQNumber_to_float(number.get()), 2.5f);
  // This converter takes no default: a string is not parsed and gives 0.
  EXPECT_EQ(fe_BQNumber_to_float(text.get()), 0.0f);
  EXPECT_EQ(fe_int_to_BQNumber(-3)->intValue(), -3);
  EXPECT_EQ(fe_float_to_BQNumber(0.25f)->floatValue(), 0.25f);
}

TEST(ValueConverters, Transforms) {
  DXAffineTransform t;
  fe_BQArray_to_DXAffineTransform(&t, numbers({1, 2, 3, 4, 5, 6}).get());
  EXPECT_EQ(t.a, 1);
  EXPECT_EQ(t.ty, 6);
  Ref<MRMutableArray> mixed = MRMutableArray::array();
  for (int i = 0; i < 6; i++) mixed->addObject(MRNumber::numberWithInt(i + 1).get());
  mixed->replaceObjectAtIndex(2, MRString::stringWithUTF8String("c").get());
  fe_BQArray_to_DXAffineTransform(&t, mixed.get());
  EXPECT_EQ(t.c, 0);  // a string element reads as 0
  EXPECT_EQ(t.d, 4);
  // A wrong element count discards the whole array and gives the identity, whereas one bad element
  // among six spoils only its own entry.
  fe_BQArray_to_DXAffineTransform(&t, numbers({1, 2, 3}).get());
  EXPECT_EQ(t.a, 1);
  EXPECT_EQ(t.b, 0);
  EXPECT_EQ(t.d, 1);
  EXPECT_EQ(t.tx, 0);
}

TEST(ValueConverters, RectanglesAndPoints) {
  DXRect r;
  fe_BQArray_to_DXRect(&r, numbers({0.1, 2, 3, 4}).get());
  EXPECT_EQ(r.origin.x, static_cast<double>(0.1f));  // through the nearest float
  EXPECT_EQ(r.size.height, 4);
  // True says only that the value was an array; five elements still give the null rectangle.
  EXPECT_TRUE(fe_rect_value(numbers({1, 2, 3, 4, 5}).get(), &r));
  EXPECT_TRUE(std::isinf(r.origin.x));  // the null rectangle
  EXPECT_EQ(r.size.width, 0);
  // Known values, so that a write by a failing call would show.
  r = DXRect{{9, 9}, {9, 9}};
  Ref<MRObject> text = MRString::stringWithUTF8String("rect");
  EXPECT_FALSE(fe_rect_value(text.get(), &r));
  EXPECT_FALSE(fe_rect_value(nullptr, &r));
  EXPECT_EQ(r.origin.x, 9);  // untouched
  DXPoint p = fe_BQArray_to_DXPoint(numbers({3, 4}).get());
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  // A single number is not used as x; the whole point becomes zero.
  p = fe_BQArray_to_DXPoint(numbers({3}).get());
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

// The result is the largest whole-pixel rectangle inside the input: 0.5 to 2.5 rounds inwards to 1
// to 2, giving origin 1 and size 1.
TEST(ValueConverters, IntegralInterior) {
  struct Case {
    DXRect in, out;
  } cases[] = {
      {{{0.5, 0.5}, {2, 2}}, {{1, 1}, {1, 1}}},
      {{{2.5, 2.5}, {-2, -2}}, {{1, 1}, {1, 1}}},  // standardised first
      {{{0, 0}, {3, 4}}, {{0, 0}, {3, 4}}},
  };
  for (const Case &c : cases) {
    DXRect r;
    fe_DXRectIntegralInterior(&r, c.in);
    EXPECT_EQ(r.origin.x, c.out.origin.x);
    EXPECT_EQ(r.origin.y, c.out.origin.y);
    EXPECT_EQ(r.size.width, c.out.size.width);
    EXPECT_EQ(r.size.height, c.out.size.height);
  }
}

}  // namespace
