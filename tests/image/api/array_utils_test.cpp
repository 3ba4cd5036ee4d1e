/*
 * Checks the conversions between arrays or vectors and rectangles or affine transforms, first as
 * plain functions and then as selectors sent to the objects. Input of the wrong type or length
 * yields a fallback: the null rectangle or the identity transform.
 */
#include "image/api/array_utils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

namespace {

Ref<MRArray> numbers(std::initializer_list<double> values) {
  // Keeps the numbers alive while `objects` holds bare pointers to them, until the array has been
  // made.
  std::vector<Ref<MRNumber>> held;
  std::vector<MRObject*> objects;
  for (double v : values) {
    held.push_back(MRNumber::numberWithDouble(v));
    objects.push_back(held.back().get());
  }
  return MRArray::arrayWithObjects(objects.data(), objects.size());
}

}  // namespace

TEST(ArrayUtils, ReadsRectanglesAndTransformsFromArraysVectorsAndOtherObjects) {
  EXPECT_TRUE(DXRectIsNull(JX_rect(numbers({1, 2, 3}).get())));
  EXPECT_TRUE(DXRectIsNull(JX_rect(S("1 2 3 4").get())));
  EXPECT_TRUE(DXRectIsNull(JX_rect(nullptr)));
  DXRect r = JX_rect(numbers({1, 2, 3, 4}).get());
  EXPECT_EQ(r.origin.y, 2);
  EXPECT_EQ(r.size.height, 4);
  // A vector of two components is accepted, unlike an array of three numbers; the components it
  // lacks read as 0.
  r = JX_rect(JXVector::vectorWithX(1, 2).get());
  EXPECT_EQ(r.origin.x, 1);
  EXPECT_EQ(r.origin.y, 2);
  EXPECT_EQ(r.size.width, 0);

  const DXAffineTransform identity{1, 0, 0, 1, 0, 0};
  // Four numbers make a rectangle but not a transform, which needs six, so identity comes back.
  DXAffineTransform t = JX_affineTransform(numbers({1, 2, 3, 4}).get());
  EXPECT_EQ(std::memcmp(&t, &identity, sizeof t), 0);
  t = JX_affineTransform(numbers({2, 0, 0, 3, 10, 20}).get());
  EXPECT_EQ(t.d, 3);
  EXPECT_EQ(t.ty, 20);
  t = JX_affineTransform(S("x").get());
  EXPECT_EQ(std::memcmp(&t, &identity, sizeof t), 0);
}

TEST(ArrayUtils, BuiltArraysHoldThirtyTwoBitFloats) {
  Ref<MRArray> a = JX_arrayWithRect(DXRect{{0.1, 0}, {1, 1}});
  ASSERT_EQ(a->count(), 4u);
  // 0.1 has no exact float form, so it returns as about 0.1000000015. The 6.5 below is exact in 32
  // bits and survives unchanged.
  EXPECT_EQ(JX_rect(a.get()).origin.x, static_cast<double>(0.1f));
  Ref<MRArray> t = JX_arrayWithAffineTransform(DXAffineTransform{1, 2, 3, 4, 5, 6.5});
  ASSERT_EQ(t->count(), 6u);
  EXPECT_EQ(JX_affineTransform(t.get()).ty, 6.5);
}

TEST(ArrayUtils, CategoriesAnswerBySelector) {
  // Install comes before the sends, which rely on the selectors being registered on the receivers'
  // classes.
  JXArrayUtilsInstall();
  DXRect r = MRSend<DXRect>(numbers({5, 6, 7, 8}).get(), MR_SELECTOR("JX_rect"));
  EXPECT_EQ(r.origin.x, 5);
  r = MRSend<DXRect>(S("text").get(), MR_SELECTOR("JX_rect"));
  EXPECT_TRUE(DXRectIsNull(r));
  r = MRSend<DXRect>(JXVector::vectorWithX(1, 2, 3, 4).get(), MR_SELECTOR("JX_rect"));
  EXPECT_EQ(r.size.height, 4);
  DXAffineTransform t = MRSend<DXAffineTransform>(numbers({1, 0, 0, 1, 3, 4}).get(), MR_SELECTOR("JX_affineTransform"));
  EXPECT_EQ(t.tx, 3);
}
