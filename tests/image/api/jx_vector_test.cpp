/*
 * Exercises a vector of doubles of varying length: building, reading, printing, parsing,
 * comparing, hashing, calling by selector and archiving. Lengths on both sides of four matter,
 * because the archive stores three values as one rectangle but six as a float each. The archive
 * tests use TestKeyedCoder, whose table of entries can be inspected after encoding or filled by
 * hand before decoding, so each direction is also tested apart from the other.
 */
#include "image/api/jx_vector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/color.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

TEST(JXVector, LongVectorsKeepEveryValueAndReadZeroBeyondTheCount) {
  const double v[] = {1, 2, 3, 4, 5};
  Ref<JXVector> vec = JXVector::vectorWithValues(v, 5);
  ASSERT_TRUE(vec);
  EXPECT_EQ(vec->count(), 5u);
  EXPECT_EQ(vec->W(), 4);
  EXPECT_EQ(vec->valueAtIndex(4), 5);
  EXPECT_EQ(vec->valueAtIndex(5), 0);

  Ref<JXVector> two = JXVector::vectorWithX(1, 2);
  EXPECT_EQ(two->Z(), 0);
  // The values fill x, y, width and height in that order, so a two-value vector has a size of
  // zero.
  DXRect r = two->rectValue();
  EXPECT_EQ(r.origin.x, 1);
  EXPECT_EQ(r.origin.y, 2);
  EXPECT_EQ(r.size.width, 0);
  EXPECT_EQ(r.size.height, 0);
  // The refused call must also leave the vector as it was, with its two values.
  EXPECT_FALSE(two->initWithValues(v, 3));  // already initialised
  EXPECT_EQ(two->count(), 2u);
}

TEST(JXVector, DescriptionsOfEveryLength) {
  const double v[] = {1, 2.5, -3, 4, 5, 6};
  const char* expected[] = {"[]", "[1]", "[1 2.5]", "[1 2.5 -3]", "[1 2.5 -3 4]", "[1 2.5 -3 4 5]", "[1 2.5 -3 4 5 6]"};
  // Each round takes the first n values of the same array, so expected[n] lists exactly n numbers,
  // starting from the empty vector.
  for (size_t n = 0; n <= 6; ++n) {
    Ref<JXVector> vec = JXVector::vectorWithValues(v, n);
    EXPECT_EQ(text(vec->description().get()), expected[n]) << n;
    EXPECT_EQ(text(vec->stringRepresentation().get()), expected[n]) << n;
  }
}

TEST(JXVector, ReadsTextUntilANumberDoesNotRead) {
  struct Case {
    const char* text;
    // The values read before the first token that is not a number. Anything after it is lost: in
    // "[0.5 1e3 x 7]" the 7 never appears.
    std::vector<double> values;
  } cases[] = {
      {"[1 2 3]", {1, 2, 3}},
      {"1 2", {1, 2}},
      {"  [0.5 1e3 x 7]", {}},  // leading blanks before "[": strtod cannot read "["
      {"[0.5 1e3 x 7]", {0.5, 1000}},
      {"[]", {}},
      {"", {}},
      {"[1 2 3 4 5 6 7]", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    Ref<JXVector> vec = JXVector::vectorWithString(S(c.text).get());
    ASSERT_TRUE(vec) << c.text;
    ASSERT_EQ(vec->count(), c.values.size()) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(vec->valueAtIndex(i), c.values[i]) << c.text;
  }
  // A null string gives an empty vector, not a null one.
  EXPECT_EQ(JXVector::vectorWithString(nullptr)->count(), 0u);
}

TEST(JXVector, EqualityIsExactClassCountAndBits) {
  Ref<JXVector> a = JXVector::vectorWithX(1, 2);
  Ref<MRObject> copy = a->copy();
  EXPECT_TRUE(a->isEqual(copy.get()));
  EXPECT_EQ(a->hash(), copy->hash());
  // The third value would read as 0 in both vectors, but the counts 2 and 3 differ.
  EXPECT_FALSE(a->isEqual(JXVector::vectorWithX(1, 2, 0).get()));
  // 0.0 and -0.0 compare equal as numbers; only their sign bit tells them apart.
  EXPECT_FALSE(JXVector::vectorWithX(0.0)->isEqual(JXVector::vectorWithX(-0.0).get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  const double long_values[] = {1, 2, 3, 4, 5, 6};
  Ref<JXVector> six = JXVector::vectorWithValues(long_values, 6);
  EXPECT_TRUE(six->isEqual(six->copy().get()));
  // h = count, then h * 33 + floor(1024 v) for each value.
  EXPECT_EQ(a->hash(), (2u * 33u + 1024u) * 33u + 2048u);
  // 33 - 512 is -479, which wraps to 4294966817 in 32 bits; the negative value has to wrap the
  // same way in hash().
  EXPECT_EQ(JXVector::vectorWithX(-0.5)->hash(), static_cast<uint32_t>(1u * 33u - 512u));
}

TEST(JXVector, ViewsAsColourAndTransform) {
  // The vector holds colour already multiplied by alpha, so the view divides it out: 0.25 / 0.5 =
  // 0.5 and 0.5 / 0.5 = 1.
  Ref<DXColor> c = JXVector::vectorWithX(0.25, 0.5, 0, 0.5)->dxColor();
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(DXColorGetComponents(c.get())[0], 0.5);
  EXPECT_DOUBLE_EQ(DXColorGetComponents(c.get())[1], 1.0);
  EXPECT_DOUBLE_EQ(DXColorGetAlpha(c.get()), 0.5);
  const double v[] = {1, 2, 3, 4, 5, 6};
  // The six values map in order to a, b, c, d, tx and ty, so c is the third and ty the sixth.
  DXAffineTransform t = JXVector::vectorWithValues(v, 6)->JX_affineTransform();
  EXPECT_EQ(t.c, 3);
  EXPECT_EQ(t.ty, 6);
  EXPECT_EQ(JXVector::vectorWithX(1, 2)->JX_affineTransform().tx, 0);
}

TEST(JXVector, AnswersTheSelectorsOtherSidesUse) {
  Ref<JXVector> v = JXVector::vectorWithX(3, 4);
  EXPECT_EQ(MRSend<size_t>(v.get(), MR_SELECTOR("count")), 2u);
  // The index is written as a size_t because a selector tells the compiler nothing about parameter
  // types, so it cannot convert a plain int.
  EXPECT_EQ(MRSend<double>(v.get(), MR_SELECTOR("valueAtIndex:"), size_t{1}), 4);
  const double values[] = {7, 8, 9};
  // The factory returns a bare pointer, so this pool has to stay open for as long as made is used.
  MRAutoreleasePool pool;
  auto* made = MRSend<MRObject*>(JXVector::classRecord(), MR_SELECTOR("vectorWithValues:count:"),
                                 static_cast<const double*>(values), size_t{3});
  ASSERT_NE(dynamic_cast<JXVector*>(made), nullptr);
  EXPECT_EQ(static_cast<JXVector*>(made)->Z(), 9);
}

namespace {

// Turns a failed decode into a null reference, so the tests can check the result directly.
Ref<JXVector> decoded(TestKeyedCoder* coder) {
  Ref<JXVector> v = MRMake<JXVector>();
  return v->initWithCoder(coder) ? v : Ref<JXVector>();
}

}  // namespace

TEST(JXVectorArchive, ShortVectorsArchiveARectangleLongOnesOneFloatPerValue) {
  Ref<TestKeyedCoder> three = MRMake<TestKeyedCoder>();
  JXVector::vectorWithX(1.5, 2, 3)->encodeWithCoder(three.get());
  EXPECT_EQ(three->values.at("JXCount").kind, 'i');
  EXPECT_EQ(three->values.at("JXCount").number, 3);
  // 1.5, 2 and 3 go into x, y and width; the missing fourth value is stored as a height of 0. The
  // separate count is what lets decoding tell three values from four.
  const DXRect r = three->values.at("JXVector").rect;
  EXPECT_EQ(r.origin.x, 1.5);
  EXPECT_EQ(r.size.width, 3);
  EXPECT_EQ(r.size.height, 0);
  EXPECT_EQ(three->values.size(), 2u);
  Ref<JXVector> back = decoded(three.get());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(JXVector::vectorWithX(1.5, 2, 3).get()));

  // 0.1 has no exact binary form, so its float and double versions differ and the loss of
  // precision shows.
  const double v[] = {1, 2, 3, 4, 5, 0.1};
  Ref<TestKeyedCoder> six = MRMake<TestKeyedCoder>();
  JXVector::vectorWithValues(v, 6)->encodeWithCoder(six.get());
  EXPECT_EQ(six->values.at("JXCount").number, 6);
  EXPECT_EQ(six->values.count("JXVector"), 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(six->values.at("JX_" + std::to_string(i)).kind, 'f');
  back = decoded(six.get());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->count(), 6u);
  EXPECT_EQ(back->valueAtIndex(5), static_cast<double>(0.1f));  // through a 32-bit float
}

TEST(JXVectorArchive, DecodingTakesOnlyWhatTheArchiveHolds) {
  // Without a count a rectangle is a 4-vector.
  Ref<TestKeyedCoder> rect_only = MRMake<TestKeyedCoder>();
  rect_only->values["JXVector"] = {'r', 0, DXRect{{1, 2}, {3, 4}}};
  Ref<JXVector> v = decoded(rect_only.get());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->count(), 4u);
  EXPECT_EQ(v->W(), 4);

  // A larger count with the rectangle form keeps the four values it has.
  rect_only->values["JXCount"] = {'i', 7, {}};
  // The same coder is used again, now with a count of 7 beside the rectangle.
  v = decoded(rect_only.get());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->count(), 4u);

  // A negative count, a count larger than the values held, and a coder
  // that is not keyed give nothing.
  Ref<TestKeyedCoder> bad = MRMake<TestKeyedCoder>();
  bad->values["JXCount"] = {'i', -1, {}};
  EXPECT_FALSE(decoded(bad.get()));
  bad->values["JXCount"] = {'i', 2000000000, {}};
  // One value is present against a claimed two billion, so decoding has to fail on the missing
  // keys and not trust the count.
  bad->values["JX_0"] = {'f', 1, {}};
  EXPECT_FALSE(decoded(bad.get()));
  Ref<TestKeyedCoder> plain = MRMake<TestKeyedCoder>();
  plain->keyed = false;
  plain->values["JXVector"] = {'r', 0, DXRect{{1, 2}, {3, 4}}};
  EXPECT_FALSE(decoded(plain.get()));

  // An empty keyed archive is a 4-vector of zeros read from missing keys
  // only when they are there: here the last key is missing.
  EXPECT_FALSE(decoded(MRMake<TestKeyedCoder>().get()));
}

TEST(JXVectorArchive, ACoderWithoutTheMethodsIsNamed) {
  Ref<MRObject> not_a_coder = MRMake<MRObject>();
  try {
    // Encoding throws, naming the coder's class and the method that would store the count;
    // decoding from the same object below only reports failure.
    JXVector::vectorWithX(1)->encodeWithCoder(not_a_coder.get());
    ADD_FAILURE() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), MRInternalInconsistencyException);
    EXPECT_STREQ(e.reason(), "the coder MRObject does not implement encodeInt:forKey:");
  }
  EXPECT_FALSE(MRMake<JXVector>()->initWithCoder(not_a_coder.get()));  // not a keyed coder
}
