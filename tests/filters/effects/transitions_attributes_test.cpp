// The transitions' and the noise displacement's attributes: their own
// entries merged over the class description's.
#include <gtest/gtest.h>

#include <string>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;

namespace {

// Two lookups: the filter's attributes by input key, then that input's own dictionary by attribute
// name. A missing input, an entry that is no dictionary and a missing attribute all give null, so
// callers must check before they dereference; f itself must not be null.
MRObject* entry(JXFilter* f, const char* key, const char* attribute) {
  auto* d = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(S(key).get()));
  return d ? d->objectForKey(S(attribute).get()) : nullptr;
}

// NAN stands for a missing or non-numeric entry. EXPECT_NEAR fails on it whatever the expected
// value, so the rows that expect 0 can't pass on an absent attribute.
double numberOf(MRObject* o) {
  auto* n = dynamic_cast<MRNumber*>(o);
  return n ? n->doubleValue() : NAN;
}

}  // namespace

TEST(JXTransitionAttributes, OwnEntriesOverTheClassDescription) {
  MRAutoreleasePool pool;
  struct Case {
    const char* filter;
    const char* key;
    const char* attribute;
    double value;
  } cases[] = {
      {"JXBarsSwipeTransition", "inputAngle", kJXAttributeDefault, 3.14159265359},
      {"JXBarsSwipeTransition", "inputAngle", kJXAttributeIdentity, 0},
      {"JXBarsSwipeTransition", "inputAngle", kJXAttributeSliderMax, 6.28318530718},
      {"JXBarsSwipeTransition", "inputBarOffset", kJXAttributeIdentity, 10},
      {"JXCopyMachineTransition", "inputOpacity", kJXAttributeIdentity, 1.3},
      {"JXCopyMachineTransition", "inputWidth", kJXAttributeMin, 0.1},
      {"JXSwipeTransition", "inputWidth", kJXAttributeDefault, 300},
      {"JXDissolveTransition", "inputTime", kJXAttributeMax, 1},
      {"JXFlashTransition", "inputFadeThreshold", kJXAttributeMax, 1},
      {"JXFlashTransition", "inputTime", kJXAttributeIdentity, 0},
      {"JXModTransition", "inputAngle", kJXAttributeDefault, 2},
      {"JXModTransition", "inputAngle", kJXAttributeIdentity, 0},
      {"JXModTransition", "inputAngle", kJXAttributeSliderMin, -6.283185307179586},
      {"JXDisintegrateWithMaskTransition", "inputShadowDensity", kJXAttributeIdentity, 0},
      {"JXPageCurlTransition", "inputRadius", kJXAttributeMin, 0.01},
      {"JXPageCurlTransition", "inputAngle", kJXAttributeSliderMin, -M_PI},
      {"JXRippleTransition", "inputScale", kJXAttributeMin, -50},
      {"JXRotatingCubeTransition", "inputTime", kJXAttributeMax, 1},
      {"JXDisplaceWithNoise", "inputScale", kJXAttributeMin, 1},
      {"JXDisplaceWithNoise", "inputAngle", kJXAttributeSliderMax, 6.283185307179586},
      {"JXDisplaceWithNoise", "inputAmount", kJXAttributeDefault, 10},
  };
  // A new filter for each row, with no input set, so no row depends on an earlier one.
  for (const Case& c : cases) {
    Ref<JXFilter> f = JXFilter::filterWithName(S(c.filter).get());
    // Ends the whole test, later rows included, because entry() dereferences the filter.
    ASSERT_TRUE(f) << c.filter;
    // 1e-12 accepts pi written to 11 decimals: 3.14159265359 is about 2e-13 from M_PI, and
    // 6.28318530718 about 4e-13 from twice that. It still rejects a number rounded to float, as
    // 1.3f is off by about 5e-8.
    EXPECT_NEAR(numberOf(entry(f.get(), c.key, c.attribute)), c.value, 1e-12)
        << c.filter << " " << c.key << " " << c.attribute;
  }
  // Vectors and colours: the shadow's offset and the cube's class-described
  // extent.
  Ref<JXFilter> d = JXFilter::filterWithName(S("JXDisintegrateWithMaskTransition").get());
  // The cast gives null for a missing entry and for one of another class, so the next assertion
  // covers both.
  auto* offset = dynamic_cast<JXVector*>(entry(d.get(), "inputShadowOffset", kJXAttributeDefault));
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->Y(), -10);
  Ref<JXFilter> cube = JXFilter::filterWithName(S("JXRotatingCubeTransition").get());
  auto* extent = dynamic_cast<JXVector*>(entry(cube.get(), "inputExtent", kJXAttributeDefault));
  ASSERT_NE(extent, nullptr);
  // Z is the third component, the width in an extent of x, y, width and height.
  EXPECT_EQ(extent->Z(), 640);
  Ref<JXFilter> copier = JXFilter::filterWithName(S("JXCopyMachineTransition").get());
  auto* colour = dynamic_cast<JXColor*>(entry(copier.get(), "inputColor", kJXAttributeDefault));
  ASSERT_NE(colour, nullptr);
  // Exact on purpose of the type: a component held as float would read back as about 0.60000002
  // and fail.
  EXPECT_EQ(colour->red(), 0.6);
  auto* type = dynamic_cast<MRString*>(entry(copier.get(), "inputColor", kJXAttributeType));
  ASSERT_NE(type, nullptr);
  // Compares the characters, so the two strings need not share storage.
  EXPECT_STREQ(type->UTF8String(), kJXAttributeTypeOpaqueColor);
}
