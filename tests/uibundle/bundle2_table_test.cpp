// The second-generation table and its readers.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "platform/razador/log.h"
#include "uibundle/bundle2.h"
#include "uibundle/bundle2_table.h"

namespace {

TEST(JXUIBundle2Table, KeysAndTypesAtFamilyBoundaries) {
  // The ids are picked where one family of parameters ends or the next begins, since a wrong count
  // or stride shifts everything behind it. A gradient takes 37 ids, for example: gradient 0 starts
  // at 1190, gradient 1 at 1227, and gradient 3 ends at 1190 + 4 * 37 - 1 = 1337.
  struct Case {
    int32_t id;
    const char* key;
    int32_t type;
  } cases[] = {
      {0, "attrWidgetType", 1},
      {1, "attrSectionCount", 1},
      {25, "attrSection23", 1},
      {49, "attrSectionIndex23", 1},
      {50, "attrMasterOpacity", 2},
      {53, "attrChopType", 1},
      {88, "attrRoundRectangleHorizontal", 0},
      {101, "attrScrollCapDirection", 1},
      {109, "attrPointerPointiness", 2},
      {121, "attrCustomOutlineName", 3},
      {134, "attrInlay3DScale", 2},
      {137, "attrInlayLight0Name", 3},
      {164, "attrInlayLight0UpperBlurRadius", 2},
      {165, "attrInlayLight0LowerBlurRadius", 2},
      {166, "attrInlayLight1Name", 3},
      {601, "attrOutsideShadow0Enabled", 0},
      {676, "attrOutsideShadow3Knockout", 0},
      {694, "attrButtonMaterialName", 3},
      {701, "attrButtonLightCount", 1},
      {1109, "attrButtonLight14Enabled", 0},
      {1190, "attrGradient0Enabled", 0},
      {1196, "attrGradient0NPoints", 1},
      {1226, "attrGradient0Point4Spread", 2},
      {1227, "attrGradient1Enabled", 0},
      {1337, "attrGradient3Point4Spread", 2},
      {1924, "attrOutline0Enabled", 0},
      {1931, "attrOutline0Thickness", 2},
      {1982, "attrFigure0Render", 1},
      {2036, "attrFigure3Render", 1},
      {2043, "attrFigure3Name", 3},
      {2044, "", 2},
      {-1, "", 2},
      {100000, "", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JXUIBundle2::keyForParameter(c.id)->utf8(), c.key) << c.id;
    EXPECT_EQ(JXUIBundle2::typeForParameter(c.id), c.type) << c.id;
  }
  // A sample from inside a repeated family, away from the boundaries above.
  EXPECT_EQ(JXUIBundle2::keyForParameter(1400)->utf8(), "attrStripes3Phase");
}

TEST(JXUIBundle2Table, TypesCountAndKeysAndFieldsAreUnique) {
  int counts[4] = {};
  std::set<std::string> keys;
  // Collects the place of each field in the record. Two parameters with the same offset would
  // overwrite each other, so there must be as many offsets as parameters.
  std::set<size_t> offsets;
  for (const auto& p : uibundle::widgetParameters()) {
    ++counts[p.type];
    keys.insert(p.key->utf8());
    offsets.insert(p.offset);
    // An offset at or past the end of the record would make the readers and writers touch foreign
    // memory.
    EXPECT_LT(p.offset, sizeof(WidgetResolutionData));
  }
  // The counts add up to 103 + 238 + 1599 + 104 = 2044, the size of the table.
  EXPECT_EQ(counts[0], 103);
  EXPECT_EQ(counts[1], 238);
  EXPECT_EQ(counts[2], 1599);
  EXPECT_EQ(counts[3], 104);
  EXPECT_EQ(keys.size(), 2044u);
  EXPECT_EQ(offsets.size(), 2044u);
}

const float kPPIs[5] = {100, 125, 150, 200, 400};

// No bundle path is set; these tests fill the record fields directly and load no resources.
Ref<JXUIBundle2> makeBundle() {
  Ref<JXUIBundle2> bundle = MRMake<JXUIBundle2>();
  bundle->initialize(kPPIs);
  return bundle;
}

TEST(JXUIBundle2Access, ReadersByTypeAndRange) {
  Ref<JXUIBundle2> bundle = makeBundle();
  EXPECT_EQ(bundle->minparam(), 0);
  // The upper limit is one past the last id, 2043.
  EXPECT_EQ(bundle->maxparam(), 2044);
  EXPECT_EQ(bundle->parameterForKey(MRSTR("attrFigure3Name").get()), 2043);
  WidgetResolutionData* r0 = bundle->record(0);
  // The ratio is the density of the level over that of level 0: 400 / 100 = 4.
  EXPECT_FLOAT_EQ(bundle->record(4)->ratio, 4.0f);
  // Values are written through the struct fields and read back by id, which ties the offsets in
  // the table to the fields they are meant for.
  r0->button.lights[14].Enabled = 1;
  r0->figure[3].Render = 7;
  r0->SectionIndex[23] = 3;
  r0->button.lights[3].ColorRed = 0.25f;
  bundle->record(1)->button.lights[3].ColorRed = 0.75f;
  // The record holds a plain pointer, so the reference is given up to it; otherwise the string
  // would go away with the temporary.
  r0->CustomOutlineName = MRSTR("outline").leak();
  // Each level gets a value of its own, from 0 to 0.4, so reading the wrong level would show.
  for (int level = 0; level < 5; ++level) bundle->record(level)->MasterOpacity = 0.1f * static_cast<float>(level);

  EXPECT_TRUE(bundle->boolParameterValue(1109));
  EXPECT_FALSE(bundle->boolParameterValue(1108));
  EXPECT_EQ(bundle->intParameterValue(2036), 7);
  EXPECT_EQ(bundle->intParameterValue(49), 3);
  // An id of another type reads as zero, just like one outside the table.
  EXPECT_EQ(bundle->intParameterValue(2037), 0);
  EXPECT_EQ(bundle->intParameterValue(-5), 0);
  for (int level = 0; level < 5; ++level) {
    // Parameter 49 holds 3 at level 0, but it is an integer, so the float reader must answer 0 and
    // not reinterpret its bits.
    EXPECT_EQ(bundle->floatParameterValue_forResolution(49, level), 0.0f);
    EXPECT_EQ(bundle->floatParameterValue_forResolution(2043, level), 0.0f);
    EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(50, level), 0.1f * static_cast<float>(level));
  }
  // Levels outside 0-4 read as zero.
  EXPECT_EQ(bundle->floatParameterValue_forResolution(50, 5), 0.0f);
  EXPECT_EQ(bundle->floatParameterValue_forResolution(50, -1), 0.0f);
  Ref<MRString> name = bundle->stringParameterValue(121);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->utf8(), "outline");
  EXPECT_NE(name.get(), r0->CustomOutlineName);  // a copy
  EXPECT_FALSE(bundle->stringParameterValue(122));
  EXPECT_FALSE(bundle->stringParameterValue(694));  // empty field
}

TEST(JXUIBundle2Access, PerLightReaders) {
  Ref<JXUIBundle2> bundle = makeBundle();
  WidgetResolutionData* r0 = bundle->record(0);
  r0->button.lights[3].ColorRed = 0.25f;
  // A different value at level 2 shows that the per-light readers take theirs from level 0: 0.25
  // is expected below.
  bundle->record(2)->button.lights[3].ColorRed = 0.5f;
  // The lower and upper radius get different values because their order is easy to swap: id 164 is
  // the upper one and 165 the lower.
  r0->inlay.lights[0].LowerBlurRadius = 1;
  r0->inlay.lights[0].UpperBlurRadius = 2;
  r0->highlight.lights[15].Type = 4;
  r0->highlight.lights[15].Name = MRSTR("sun").leak();
  // The first argument picks the section: 0 reads the inlay lights, 2 the button lights and 7 the
  // highlight lights. Section 1 has no lights and reads as zero.
  EXPECT_FLOAT_EQ(bundle->section_lightColorRed(2, 3), 0.25f);
  EXPECT_EQ(bundle->section_lightColorRed(1, 3), 0.0f);
  EXPECT_FLOAT_EQ(bundle->section_lightLowerBlurRadius(0, 0), 1);
  EXPECT_FLOAT_EQ(bundle->section_lightUpperBlurRadius(0, 0), 2);
  EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(165, 0), 1);
  EXPECT_FLOAT_EQ(bundle->floatParameterValue_forResolution(164, 0), 2);
  EXPECT_EQ(bundle->section_lightType(7, 15), 4);
  // This reader hands out the record's own pointer, unlike stringParameterValue, which makes a
  // copy. The caller must not keep it longer than the record.
  EXPECT_EQ(bundle->section_lightName(7, 15), r0->highlight.lights[15].Name);
  // Light indices outside 0-15 read as zero.
  EXPECT_EQ(bundle->section_lightType(7, 16), 0);
  EXPECT_EQ(bundle->section_lightType(7, -1), 0);
  EXPECT_EQ(bundle->section_lightName(7, 16), nullptr);
  EXPECT_EQ(bundle->section_lightColorRed(2, 1000000), 0.0f);
}

TEST(JXUIBundle2Access, EnforcedOutlineThickness) {
  Ref<JXUIBundle2> bundle = makeBundle();
  // Outlines are 12 ids apart, so 1943 is 1931 + 12, the thickness of outline 1. The id just
  // before a thickness, 1930, has no floor.
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(1943, 0.005f), 0.01f);
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(1930, 0.005f), 0.005f);
  EXPECT_FLOAT_EQ(bundle->enforceParameter_interpolatedValue(1931, 0.02f), 0.02f);
  // A NaN is passed through and not replaced by the floor.
  EXPECT_TRUE(std::isnan(bundle->enforceParameter_interpolatedValue(1967, NAN)));
}

TEST(JXUIBundle2Geometry, FigureSize) {
  // Zeroed, so fields that are not set below, such as the lower pole edges, count as 0.
  WidgetResolutionData r{};
  r.figure[1].Scale = 0.5f;
  r.WidgetType = 0;
  r.RoundRadius = 7.5f;
  // Diameter times scale: 2 * 7.5 * 0.5 = 7.5.
  EXPECT_FLOAT_EQ(JXUIBundle2::calculateFigure_size(1, &r), 7.5f);
  r.WidgetType = 1;
  r.LozengeRadius = 2;
  r.LozengePoint1X = 10;
  r.LozengePoint2X = 30;
  // The whole length counts, both round ends included: (30 - 10 + 2 * 2) * 0.5 = 12.
  EXPECT_FLOAT_EQ(JXUIBundle2::calculateFigure_size(1, &r), 12);
  r.WidgetType = 7;
  r.PoleMaxX = 8;
  r.PoleMaxY = 20;
  // The height of 20 decides, giving 20 * 0.5 = 10; the width of 8 would give 4.
  EXPECT_FLOAT_EQ(JXUIBundle2::calculateFigure_size(1, &r), 10);
  r.WidgetType = 8;
  // For this type no measurement of the widget is used, so the scale itself comes back.
  EXPECT_FLOAT_EQ(JXUIBundle2::calculateFigure_size(1, &r), 0.5f);
}

}  // namespace
