/*
 * Checks colours through the ways they come in and go out: text, plain components, a 2D-graphics
 * colour, an archive and runtime messages. The tests separate straight components, which the
 * accessors and the archive give, from the premultiplied ones that convertToRGBA writes. They also
 * fix what null input yields and how equality, hash and copies relate.
 */
#include "image/api/jx_color.h"

#include <gtest/gtest.h>

#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

TEST(JXColor, TextFormsInAndOut) {
  // The number of values decides their meaning: one is an opaque grey, two are grey and alpha,
  // three an opaque RGB and four RGBA. So "[0.2 0.4]" becomes 0.2 in each colour channel with
  // alpha 0.4. Brackets are skipped, a fifth value is ignored, and empty text gives opaque black.
  struct Case {
    const char* text;
    double r, g, b, a;
  } cases[] = {
      {"0.5", 0.5, 0.5, 0.5, 1},     {"(1 0 0 0.5)", 1, 0, 0, 0.5}, {"[0.2 0.4]", 0.2, 0.2, 0.2, 0.4},
      {"0.1 0.2 0.3", 0.1, 0.2, 0.3, 1}, {"", 0, 0, 0, 1},           {"1 1 1 1 5", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Ref<JXColor> color = JXColor::colorWithString(S(c.text).get());
    ASSERT_TRUE(color) << c.text;
    EXPECT_DOUBLE_EQ(color->red(), c.r) << c.text;
    EXPECT_DOUBLE_EQ(color->green(), c.g) << c.text;
    EXPECT_DOUBLE_EQ(color->blue(), c.b) << c.text;
    EXPECT_DOUBLE_EQ(color->alpha(), c.a) << c.text;
  }
  // A null string still yields a colour, but one with alpha 0, unlike the empty string with alpha
  // 1.
  Ref<JXColor> none = JXColor::colorWithString(nullptr);
  EXPECT_EQ(none->alpha(), 0);
  Ref<JXColor> red = JXColor::colorWithRed(1, 0, 0);
  EXPECT_EQ(text(red->description().get()), "(1 0 0 1)");
  EXPECT_EQ(text(red->stringRepresentation().get()), "1 0 0 1");
}

TEST(JXColor, PremultipliedComponentsOfTheRGBVersion) {
  // Filled with 9 so that a component left unwritten would show, the zero blue included.
  float rgba[4] = {9, 9, 9, 9};
  JXColor::colorWithRed(1, 0.5, 0, 0.5)->convertToRGBA(rgba);
  EXPECT_FLOAT_EQ(rgba[0], 0.5f);
  // Green 0.5 times alpha 0.5.
  EXPECT_FLOAT_EQ(rgba[1], 0.25f);
  EXPECT_FLOAT_EQ(rgba[2], 0.0f);
  EXPECT_FLOAT_EQ(rgba[3], 0.5f);
}

TEST(JXColor, AColourOfAnotherModelKeepsItsComponentsAndConvertsToRGB) {
  Ref<DXColor> gray = DXColorCreateGenericGray(0.5, 0.75);
  Ref<JXColor> color = JXColor::colorWithDXColor(gray.get());
  ASSERT_TRUE(color);
  EXPECT_EQ(color->numberOfComponents(), 2u);
  EXPECT_EQ(color->components()[0], 0.5);
  EXPECT_EQ(color->colorSpace(), gray->colorSpace());
  // The generic grey converts to an RGB grey: equal channels, alpha kept.
  EXPECT_GT(color->red(), 0.2);
  // The range is wide because the exact grey depends on the colour conversion; the equal channels
  // are the firm part.
  EXPECT_LT(color->red(), 0.8);
  EXPECT_NEAR(color->green(), color->red(), 1e-3);
  EXPECT_NEAR(color->blue(), color->red(), 1e-3);
  float rgba[4];
  color->convertToRGBA(rgba);
  EXPECT_FLOAT_EQ(rgba[3], 0.75f);
  // Null gives no colour at all here, whereas colorWithString turns null into a clear one.
  EXPECT_FALSE(JXColor::colorWithDXColor(nullptr));
}

TEST(JXColor, EqualityHashAndCopies) {
  Ref<JXColor> a = JXColor::colorWithRed(0.25, 0.5, 1, 1);
  Ref<MRObject> copy = a->copy();
  EXPECT_TRUE(a->isEqual(copy.get()));
  // The copy shares the underlying colour object instead of duplicating it.
  EXPECT_EQ(static_cast<JXColor*>(copy.get())->dxColor(), a->dxColor());
  EXPECT_TRUE(a->isEqual(JXColor::colorWithRed(0.25, 0.5, 1, 1).get()));
  EXPECT_EQ(a->hash(), JXColor::colorWithRed(0.25, 0.5, 1, 1)->hash());
  EXPECT_FALSE(a->isEqual(JXColor::colorWithRed(0.25, 0.5, 1, 0.5).get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  // h = space address * 33 + components, then h * 33 + trunc(1024 c).
  uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a->colorSpace())) * 33u + 4u;
  // For example, 0.25 * 1024 = 256. The sum wraps at 32 bits and starts from an address, so a hash
  // means something only within one process.
  for (double c : {256.0, 512.0, 1024.0, 1024.0}) h = h * 33u + static_cast<uint32_t>(c);
  EXPECT_EQ(a->hash(), h);
}

TEST(JXColor, ArchivesStraightComponentsAndAlpha) {
  Ref<TestKeyedCoder> coder = MRMake<TestKeyedCoder>();
  // Alpha 0 is the telling case: premultiplied components would all be 0, and red 0.5 could not be
  // recovered.
  JXColor::colorWithRed(0.5, 0.25, 1, 0)->encodeWithCoder(coder.get());
  EXPECT_EQ(coder->values.at("red").kind, 'f');
  EXPECT_EQ(coder->values.at("red").number, 0.5);
  EXPECT_EQ(coder->values.at("green").number, 0.25);
  EXPECT_EQ(coder->values.at("alpha").number, 0);
  Ref<JXColor> back = MRMake<JXColor>();
  ASSERT_TRUE(back->initWithCoder(coder.get()));
  EXPECT_EQ(back->red(), 0.5);
  EXPECT_EQ(back->blue(), 1);
  EXPECT_EQ(back->alpha(), 0);

  // The values are still in the coder; clearing this flag alone makes decoding fail.
  coder->keyed = false;
  EXPECT_FALSE(MRMake<JXColor>()->initWithCoder(coder.get()));
}

TEST(JXColor, AnswersTheSelectorsOtherSidesUse) {
  Ref<JXColor> c = JXColor::colorWithRed(0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(MRSend<double>(c.get(), MR_SELECTOR("green")), 0.2);
  EXPECT_EQ(MRSend<double>(c.get(), MR_SELECTOR("alpha")), 0.4);
  // No Ref holds the object returned below, so the pool is opened before the send and lasts until
  // the checks are done.
  MRAutoreleasePool pool;
  auto* made = MRSend<MRObject*>(JXColor::classRecord(), MR_SELECTOR("colorWithRed:green:blue:alpha:"), 1.0, 0.0, 0.0, 1.0);
  ASSERT_NE(dynamic_cast<JXColor*>(made), nullptr);
  EXPECT_EQ(static_cast<JXColor*>(made)->red(), 1);
}
