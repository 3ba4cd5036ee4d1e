// The first-generation table, record and parameter access.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "uibundle/bundle1.h"

namespace {

const float kPPIs[5] = {100, 125, 150, 200, 400};

// No recipe is set up here, so a test that needs starting values in a record has to initialize
// that level itself.
Ref<JXUIBundle1> makeBundle() {
  Ref<JXUIBundle1> bundle = MRMake<JXUIBundle1>();
  bundle->initialize(kPPIs);
  bundle->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/sample.bundle").get());
  return bundle;
}

TEST(JXUIBundle1Table, KeysAndTypes) {
  // The type codes are 0 for a flag, 1 for an integer, 2 for a float and 3 for a string. Ids
  // outside 0 to 147 answer with an empty key and type 2, so the type alone does not show that an
  // id is valid.
  struct Case {
    int32_t id;
    const char* key;
    int32_t type;
  } cases[] = {
      {0, "showButton", 0},         {1, "buttonType", 1},          {34, "poleHorizontal", 0},
      {42, "showInlay", 0},         {54, "outsideShadowScale", 2}, {70, "outlineThickness", 2},
      {86, "figureFillWithColor", 2}, {90, "masterOpacity", 2},     {91, "buttonMaterialPull", 2},
      {106, "inlayMaterialContr", 2}, {111, "highlightMaterialChoke", 2}, {115, "figureName", 3},
      {116, "buttonMaterialType", 1}, {120, "stripeGradientName", 3}, {129, "templateMatchChop", 1},
      {134, "templateMatchLabelBaselineY", 2}, {147, "buttonStretchAmount", 2}, {148, "", 2},
      {-1, "", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JXUIBundle1::keyForParameter(c.id)->utf8(), c.key) << c.id;
    EXPECT_EQ(JXUIBundle1::typeForParameter(c.id), c.type) << c.id;
  }
  // The four counts add up to 14 + 6 + 123 + 5 = 148, one for each id. As many different keys
  // means that no two ids share one, which a lookup by key depends on.
  int counts[4] = {};
  std::set<std::string> keys;
  for (int32_t id = 0; id < 148; ++id) {
    ++counts[JXUIBundle1::typeForParameter(id)];
    keys.insert(JXUIBundle1::keyForParameter(id)->utf8());
  }
  EXPECT_EQ(counts[0], 14);
  EXPECT_EQ(counts[1], 6);
  EXPECT_EQ(counts[2], 123);
  EXPECT_EQ(counts[3], 5);
  EXPECT_EQ(keys.size(), 148u);
  EXPECT_EQ(keys.count(""), 0u);
}

TEST(JXUIBundle1Access, FlagsFloatsAndRanges) {
  Ref<JXUIBundle1> bundle = makeBundle();
  bundle->initializeButtonStructureAtX_y_forResolution(10, 20, 0);
  ButtonResolutionData* r0 = bundle->record(0);
  // The starting shape reaches 16 to the left of its centre: 10 - 16 = -6.
  EXPECT_FLOAT_EQ(r0->structure.shape.buttonMinX, -6);
  // A flag can be read through the float reader too, where a set flag gives 1.
  EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(34, 0), 1.0f);  // a horizontal pole
  EXPECT_TRUE(bundle->boolParameterValue(34));
  // Parameter 86 is a float in the table but a flag in the record, so a non-zero value is stored
  // as 1 and the 0.25 reads back as 1.0.
  bundle->setFloatParameterValue_to_inResolutionData(86, 0.25f, r0);
  EXPECT_EQ(r0->structure.figureFillWithColor, 1);
  EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(86, 0), 1.0f);
  // The bool reader goes by the type in the table. For 86 that is a float, so it answers false
  // although the field holds 1.
  EXPECT_FALSE(bundle->boolParameterValue(86));
  // NaN is not equal to zero, so it must not clear the flag; the plain 0 that follows does.
  bundle->setFloatParameterValue_to_inResolutionData(86, NAN, r0);
  EXPECT_EQ(r0->structure.figureFillWithColor, 1);
  bundle->setFloatParameterValue_to_inResolutionData(86, 0, r0);
  EXPECT_EQ(r0->structure.figureFillWithColor, 0);
  bundle->setBoolParameterValue_to_inResolutionData(86, true, r0);
  EXPECT_EQ(r0->structure.figureFillWithColor, 1);

  bundle->setIntParameterValue_to(129, 3);
  bundle->setFloatParameterValue_forResolution_to(91, 2, 0.5f);
  EXPECT_EQ(bundle->intParameterValue(129), 3);
  EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(91, 2), 0.5f);
  EXPECT_FLOAT_EQ(bundle->record(2)->buttonMaterial.Pull, 0.5f);
  // Ids of other types, and levels outside 0-4, read as zero.
  EXPECT_EQ(bundle->intParameterValue(2), 0);
  EXPECT_EQ(bundle->floatParameterValue_forResolution(1, 0), 0.0f);
  EXPECT_EQ(bundle->floatParameterValue_forResolution(91, 5), 0.0f);
  EXPECT_EQ(bundle->floatParameterValue_forResolution(91, -1), 0.0f);
  EXPECT_EQ(bundle->floatParameterValue_forResolution(148, 0), 0.0f);
  // Writes with ids outside the table, and set-up of a level that does not exist, have to be
  // ignored. There is no result to compare; the calls just must not touch memory outside the
  // records.
  bundle->setIntParameterValue_to_inResolutionData(-1, 5, r0);
  bundle->setFloatParameterValue_to_inResolutionData(148, 5, r0);
  bundle->initializeButtonStructureAtX_y_forResolution(0, 0, 5);

  // Outline thickness, id 70, has a floor of 0.01: 0.005 is raised and 0.02 passes unchanged. The
  // neighbouring id 69 has no floor.
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(70, 0.005f), 0.01f);
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(70, 0.02f), 0.02f);
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(69, 0.005f), 0.005f);
}

TEST(JXUIBundle1Access, ResourceNames) {
  Ref<JXUIBundle1> bundle = makeBundle();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bundle->stringParameterValue(115));  // no figure
  // With no path the name in the message is empty, hence the two spaces in a row.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file  is not a PDF file\n");

  // Names go in and come out without the extension; for the figure the reader expects a PDF file.
  bundle->setStringParameterValue_to(115, MRSTR("arrow").get());
  Ref<MRString> figure = bundle->stringParameterValue(115);
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->utf8(), "arrow");

  bundle->setStringParameterValue_to(117, MRSTR("a").get());
  ASSERT_TRUE(bundle->buttonEMapPath_);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bundle->stringParameterValue(117));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file a.png is not a PNG file\n");

  bundle->setStringParameterValue_to(118, MRSTR("dot").get());
  EXPECT_EQ(bundle->stringParameterValue(118)->utf8(), "dot");
  // A missing file keeps the resource there was.
  testing::internal::CaptureStderr();
  // The answer is 1 even though no file was found, so the caller can't use it to detect a missing
  // resource.
  EXPECT_EQ(bundle->setStringParameterValue_to(118, MRSTR("missing").get()), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(bundle->stringParameterValue(118)->utf8(), "dot");
  EXPECT_FALSE(bundle->stringParameterValue(121));
}

TEST(JXUIBundle1Access, InterpolatedRecordKeepsFlags) {
  Ref<JXUIBundle1> bundle = makeBundle();
  // All five levels are filled, because an interpolated record is worked out from the levels
  // around the requested density.
  for (int level = 0; level < 5; ++level) bundle->initializeButtonStructureAtX_y_forResolution(10, 10, level);
  bundle->setFloatParameterValue_to(86, 1);
  bundle->setFloatParameterValue_to(70, 0.001f);
  // Starts zeroed, so the non-zero values checked below must come from the interpolation.
  ButtonResolutionData r{};
  // 175 lies between level 2 at 150 and level 3 at 200, so it matches no stored level.
  bundle->computeInterpolatedResolution_data(175, &r);
  EXPECT_EQ(r.structure.figureFillWithColor, 1);
  // The thickness was set to 0.001; the floor of 0.01 is applied to the interpolated value as
  // well.
  EXPECT_FLOAT_EQ(r.structure.outlineThickness, 0.01f);
  EXPECT_EQ(r.structure.showButton, 1);
  // All levels start with the same radius, so anything interpolated between them is 7.5 again.
  EXPECT_FLOAT_EQ(r.structure.buttonRadius, 7.5f);
}

}  // namespace
