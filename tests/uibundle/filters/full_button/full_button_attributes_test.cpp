// The whole-button filter's attributes as setDefaults applies them.

#include <gtest/gtest.h>

#include "helvin/JXFilterKeys.h"
#include "tests/uibundle/filters/full_button/full_button_test_support.h"

namespace {

using namespace full_button_test;

// Applies setDefaults to a new whole-button filter and checks both sides of it: keys with no
// attribute entry still read as null, and two keys with a default read back as that default. It
// then reads the dictionary from customAttributes, because the input values alone do not show
// identities, types or minimums. No input is set by hand, so what is read comes from the filter
// itself.
TEST(FullButtonAttributes, DefaultsLeaveTheInputsWithoutAnEntryUnset) {
  Ref<JXFilter> f = make("JXFullButton");
  ASSERT_TRUE(f);
  f->setDefaults();
  // The inputs without an attribute entry.
  for (const char* key :
       {"inputButtonMaterialMap", "inputInlayMaterialMap", "inputHighlightMaterialMap", "inputFigure",
        "inputStripeGradient", "inputHighlightMapRadius", "inputPoleHorizontal", "inputPoleAngle",
        "inputPoleStripeWidth", "inputPoleSoftness", "inputPoleStripeColor", "inputPoleBackgroundColor",
        "inputUseStripeGradient", "inputStripeGradientSize", "inputPhase", "inputShowHighlight",
        "inputHighlightOpacity", "inputShowButton"})
    EXPECT_EQ(f->valueForKey(S(key).get()), nullptr) << key;
  // The raw pointer is used after the returned Ref is gone, so it relies on the filter still
  // holding the value. A missing default gives null here and stops at the ASSERT.
  auto* rect = dynamic_cast<JXVector*>(f->valueForKey(S("inputRoundRectangleRect").get()).get());
  ASSERT_TRUE(rect);
  ASSERT_EQ(rect->count(), 4u);
  EXPECT_EQ(rect->X(), 100);
  EXPECT_EQ(rect->Y(), 100);
  EXPECT_EQ(rect->Z(), 64);
  EXPECT_EQ(rect->W(), 13);
  auto* curvature = dynamic_cast<MRNumber*>(f->valueForKey(S("inputButtonCurvature").get()).get());
  ASSERT_TRUE(curvature);
  EXPECT_EQ(curvature->doubleValue(), 0.7071);

  Ref<MRDictionary> custom = f->customAttributes();
  // Where the identity differs from the default, both hold.
  struct Pair {
    const char* key;
    double def, identity;
  } pairs[] = {{"inputButtonCurvature", 0.7071, 1}, {"inputButtonStretchAmount", 1, 0}, {"inputShowInlay", 1, 0},
               {"inputShowOutline", 1, 0},       {"inputShowInsideShadow", 1, 0}};
  for (const Pair& p : pairs) {
    auto* entry = dynamic_cast<MRDictionary*>(custom->objectForKey(S(p.key).get()));
    ASSERT_TRUE(entry) << p.key;
    EXPECT_EQ(dynamic_cast<MRNumber*>(entry->objectForKey(S(kJXAttributeDefault).get()))->doubleValue(), p.def);
    EXPECT_EQ(dynamic_cast<MRNumber*>(entry->objectForKey(S(kJXAttributeIdentity).get()))->doubleValue(), p.identity);
  }
  auto* pointiness = dynamic_cast<MRDictionary*>(custom->objectForKey(S("inputRoundRectanglePointiness").get()));
  ASSERT_TRUE(pointiness);
  EXPECT_EQ(text(dynamic_cast<MRString*>(pointiness->objectForKey(S(kJXAttributeType).get()))), kJXAttributeTypeAngle);
  // The minimum is π/18, ten degrees in radians, in line with the angle type checked just above.
  EXPECT_EQ(dynamic_cast<MRNumber*>(pointiness->objectForKey(S(kJXAttributeMin).get()))->doubleValue(),
            0.17453292519943295);
}

}  // namespace
