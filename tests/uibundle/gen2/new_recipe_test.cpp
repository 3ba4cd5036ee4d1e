// Second-generation new recipes, their materials, the keys added to older
// recipes, and who owns the objects of level records.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "image/api/jx_color.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "uibundle/bundle2_table.h"
#include "uibundle/gen2/object_fields.h"

namespace {

using gen2_test::Counted;

float floatOf(JXUIBundle2* b, const char* key, int level = 0) {
  return b->floatParameterValue_forResolution(b->parameterForKey(MRSTR(key).get()), level);
}
int32_t intOf(JXUIBundle2* b, const char* key) { return b->intParameterValue(b->parameterForKey(MRSTR(key).get())); }
bool boolOf(JXUIBundle2* b, const char* key) { return b->boolParameterValue(b->parameterForKey(MRSTR(key).get())); }
std::string stringOf(JXUIBundle2* b, const char* key) {
  Ref<MRString> s = b->stringParameterValue(b->parameterForKey(MRSTR(key).get()));
  return s ? s->utf8() : "<null>";
}

// The string fields of a record by id, through the one id-to-field map.
MRString* stringField(WidgetResolutionData* r, int32_t id) {
  const auto& p = uibundle::widgetParameters()[static_cast<size_t>(id)];
  return *reinterpret_cast<MRString**>(reinterpret_cast<unsigned char*>(r) + p.offset);
}

TEST(JXUIBundle2NewRecipe, LevelZeroValues) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  const std::pair<const char*, float> floats[] = {
      {"attrRoundCenterX", 50},        {"attrRoundCenterY", 40},        {"attrRoundRadius", 7.5f},
      {"attrLozengePoint1X", 38},      {"attrLozengePoint2X", 62},      {"attrLozengePoint2Y", 40},
      {"attrRoundRectangleMinX", 34},  {"attrRoundRectangleMinY", 28}, {"attrRoundRectangleMaxX", 66},
      {"attrRoundRectangleMaxY", 52},  {"attrRectangleMinX", 34},      {"attrRectangleMaxY", 52},
      {"attrRectangleVerticalRadius", 4}, {"attrScrollCapMaxX", 66},   {"attrScrollCapRadius", 16},
      {"attrPointerMinY", 28},         {"attrPointerPointiness", 1.5707964f}, {"attrPaneMaxY", 52},
      {"attrPoleMinX", 34},            {"attrPoleMaxY", 52},            {"attrMasterOpacity", 1},
      {"attrBezierApproximationConstant", 0.5522848f}, {"attrInlayChoke", 1}, {"attrInlayThickness", 0.43f},
      {"attrOutsideShadow2Blur", 1.07175f}, {"attrOutsideShadow3Color2Alpha", 1}, {"attrButtonFilletWidth", 4},
      {"attrButtonRoundness", 0.5f},   {"attrButtonStretchPoint", 0.5f}, {"attrInsideColoring1Opacity", 0.1f},
      {"attrGradient2Angle", 1.5707964f}, {"attrGradient0Point0Location", 0}, {"attrGradient0Point0Spread", 1},
      {"attrGradient3Point4Location", 1}, {"attrStripes1Width", 10}, {"attrStripes1Color2Red", 1},
      {"attrInsideShadow3Blur", 1.07175f}, {"attrHighlightChoke", 1}, {"attrOutline2Opacity", 0.4f},
      {"attrOutline3MaximumRadius", 7.5f}, {"attrOutline0FadeWidth", 1}, {"attrFigure1Scale", 0.5f},
      {"attrFigure3LineOpacity", 1},
  };
  for (auto [key, value] : floats) EXPECT_FLOAT_EQ(floatOf(b.get(), key), value) << key;
  const std::pair<const char*, int32_t> ints[] = {
      {"attrWidgetType", 0}, {"attrSectionCount", 10}, {"attrSection0", 0}, {"attrSection9", 9},
      {"attrSection10", 0},  {"attrGradient1NPoints", 2}, {"attrInlayLightCount", 7},
      {"attrButtonLightCount", 7}, {"attrHighlightLightCount", 7},
  };
  for (auto [key, value] : ints) EXPECT_EQ(intOf(b.get(), key), value) << key;
  const std::pair<const char*, bool> bools[] = {
      {"attrRoundRectangleHorizontal", true}, {"attrRectangleHorizontal", false}, {"attrPointerHorizontal", true},
      {"attrPoleHorizontal", true}, {"attrInlayAlpha", true}, {"attrButtonEnabled", true},
      {"attrHighlightEnabled", true}, {"attrButtonAlpha", false}, {"attrOutline1Enabled", false},
  };
  for (auto [key, value] : bools) EXPECT_EQ(boolOf(b.get(), key), value) << key;
  const std::pair<const char*, const char*> strings[] = {
      {"attrCustomOutlineName", "checkmark"}, {"attrInlayMaterialName", "checkerboard"},
      {"attrHighlightMaterialName", "checkerboard"}, {"attrButtonMaterialName", "<null>"},
      {"attrFigure2Name", "checkmark"}, {"attrButtonLight6Name", "catch left"},
      {"attrHighlightLight12ImageName", "light"},
  };
  for (auto [key, value] : strings) EXPECT_EQ(stringOf(b.get(), key), value) << key;
}

TEST(JXUIBundle2NewRecipe, OtherLevelsCopyLevelZeroWithTheirRatios) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  const float ratios[] = {1, 1.25f, 1.5f, 2, 4};
  for (int level = 0; level < 5; ++level) {
    EXPECT_FLOAT_EQ(b->record(level)->ratio, ratios[level]);
    for (int32_t id = 50; id <= 2042; ++id) {
      if (JXUIBundle2::typeForParameter(id) != kJXUIParamFloat) continue;
      ASSERT_EQ(b->floatParameterValue_forResolution(id, level), b->floatParameterValue_forResolution(id, 0))
          << "id " << id << " level " << level;
    }
    EXPECT_EQ(b->record(level)->button.lights[3].Type, 0);
    EXPECT_EQ(b->record(level)->SectionCount, 10);
  }
}

TEST(JXUIBundle2NewRecipe, NewMaterials) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  for (int32_t section : {0, 2, 7}) {
    EXPECT_EQ(b->section_lightName(section, 0)->utf8(), "cyan fill bottom");
    EXPECT_FLOAT_EQ(b->section_lightPositionX(section, 0), 0.01f);
    EXPECT_FLOAT_EQ(b->section_lightPositionY(section, 0), -0.875f);
    EXPECT_FLOAT_EQ(b->section_lightPositionZ(section, 0), 0.48402f);
    EXPECT_FLOAT_EQ(b->section_lightMaskPositionZ(section, 0), 0.48402f);
    EXPECT_FLOAT_EQ(b->section_lightColorGreen(section, 0), 0.904888f);
    EXPECT_FLOAT_EQ(b->section_lightPower(section, 4), 13.433995f);
    EXPECT_FLOAT_EQ(b->section_lightBrightness(section, 6), 0.122172f);
    EXPECT_TRUE(b->section_lightEnabled(section, 6));
    EXPECT_FLOAT_EQ(b->section_lightColorAlpha(section, 6), 1);
    EXPECT_FLOAT_EQ(b->section_lightImageScale(section, 2), 1);
    EXPECT_EQ(b->section_lightName(section, 7)->utf8(), "light");
    EXPECT_FALSE(b->section_lightEnabled(section, 7));
    EXPECT_EQ(b->section_lightImageScale(section, 7), 0);
    EXPECT_EQ(b->section_lightColorAlpha(section, 15), 0);
    for (int32_t light = 0; light < 16; ++light) {
      EXPECT_EQ(b->section_lightImageName(section, light)->utf8(), "light");
      EXPECT_EQ(b->section_lightPrimitiveRadius(section, light), 140);
      EXPECT_EQ(b->section_lightPrimitiveWidth(section, light), 280);
      EXPECT_FLOAT_EQ(b->section_lightPrimitiveThickness(section, light), 0.6f);
      EXPECT_EQ(b->section_lightLowerBlurRadius(section, light), 8);
      EXPECT_EQ(b->section_lightUpperBlurRadius(section, light), 20);
    }
  }
}

TEST(JXUIBundle2NewRecipe, TearingDownReleasesEachObjectAsOftenAsItWasHeld) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  // Every object a level holds: level 0 made each one, and the copied
  // levels 1 to 4 hold the same names, each with a reference of its own.
  std::set<MRString*> held;
  for (int level = 0; level < 5; ++level)
    for (int32_t id = 0; id < 2044; ++id)
      if (JXUIBundle2::typeForParameter(id) == kJXUIParamString)
        if (MRString* s = stringField(b->record(level), id)) {
          held.insert(s);
          EXPECT_EQ(s, stringField(b->record(0), id)) << "level " << level << ", id " << id;
        }
  ASSERT_EQ(held.size(), 1u + 1 + 1 + 4 + 3 * 32);
  // A copied level can find its resources again: it has the names.
  for (int level = 1; level < 5; ++level) {
    ASSERT_NE(b->record(level)->figure[0].Name, nullptr) << level;
    EXPECT_EQ(b->record(level)->figure[0].Name, b->record(0)->figure[0].Name) << level;
  }
  // Spare references keep an object that is released too often alive, so
  // that its count shows it.
  constexpr uintptr_t kSpare = 16;
  for (MRString* object : held) {
    EXPECT_EQ(object->retainCount(), 5u) << object->utf8();
    for (uintptr_t k = 0; k < kSpare; ++k) object->retain();
  }
  b->terminateResolutionData();
  for (MRString* object : held) {
    EXPECT_EQ(object->retainCount(), kSpare) << object->utf8();
    for (uintptr_t k = 0; k < kSpare && object->retainCount() > 0; ++k) object->release();
  }
}

TEST(JXUIBundle2Records, EmptyingAByteCopyForgetsEveryBorrowedReference) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  WidgetResolutionData* first = b->record(0);
  Counted<JXImage> picture(JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0).get()));
  first->button.lights[9].image = picture.owned();
  first->outline[2].image = picture.owned();
  first->highlight.eMap = picture.owned();
  MRString* name = first->inlay.lights[5].Name;
  uintptr_t nameCount = name->retainCount();

  WidgetResolutionData copy;
  std::memcpy(&copy, first, sizeof copy);
  b->initPointersForResolutionData(&copy);
  b->termPointersForResolutionData(&copy);
  EXPECT_EQ(picture.others(), 3);
  EXPECT_EQ(name->retainCount(), nameCount);
}

TEST(JXUIBundle2Records, NewWidgetReleasesWhatTheRecordHeld) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  WidgetResolutionData* r = b->record(2);
  Counted<MRString> text(gen2_test::someText());
  Counted<JXImage> picture(JXImage::imageWithColor(JXColor::colorWithRed(0, 1, 0).get()));
  r->CustomOutlineName = text.owned();
  r->figure[3].Name = text.owned();
  r->inlay.lights[12].Name = text.owned();
  r->button.lights[11].image = picture.owned();
  r->insideShadow[1].image = picture.owned();
  r->mask = picture.owned();
  b->initializeWidgetStructureAtX_y_forResolutionData(10, 20, r);
  EXPECT_EQ(text.others(), 0);
  EXPECT_EQ(picture.others(), 0);
  EXPECT_EQ(r->button.lights[11].image, nullptr);
  EXPECT_EQ(r->figure[3].Name->utf8(), "checkmark");
  EXPECT_FLOAT_EQ(r->RoundCenterY, 20);
}

TEST(JXUIBundle2Records, NewRecipeReleasesWhatEveryLevelHeld) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  Counted<JXImage> picture(JXImage::imageWithColor(JXColor::colorWithRed(0, 1, 1).get()));
  for (int level = 0; level < 5; ++level) b->record(level)->figure[1].image = picture.owned();
  b->initializeRecipe(DXPoint{0, 0});
  EXPECT_EQ(picture.others(), 0);
  for (int level = 1; level < 5; ++level) EXPECT_EQ(b->record(level)->figure[1].image, nullptr);
}

TEST(JXUIBundle2Records, CopyWithRatio) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  WidgetResolutionData* source = b->record(0);
  WidgetResolutionData* destination = b->record(3);
  Counted<JXImage> old(JXImage::imageWithColor(JXColor::colorWithRed(0, 0, 1).get()));
  // The shadow the new recipe's recalculation made goes first.
  uibundle::gen2::releaseField(destination->outsideShadow[0].image);
  destination->outsideShadow[0].image = old.owned();
  source->RoundRadius = 9;
  MRString* name = source->CustomOutlineName;
  uintptr_t nameCount = name->retainCount();

  b->copyResolutionData_into_withRatio(source, destination, 2);
  EXPECT_FLOAT_EQ(destination->ratio, 2);
  EXPECT_FLOAT_EQ(destination->RoundRadius, 9);
  EXPECT_EQ(old.others(), 0) << "the destination's own objects are released";
  EXPECT_EQ(name->retainCount(), nameCount) << "the copy borrows nothing of the source";
  b->termPointersForResolutionData(source);
  b->termPointersForResolutionData(destination);
  EXPECT_EQ(old.others(), 0);
}

TEST(JXUIBundle2Records, SaveAndRestoreLeaveRecordsAlone) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  b->saveResolutions();
  b->record(1)->RoundRadius = 3;
  std::vector<unsigned char> changed = gen2_test::bytesOf(b->record(1));
  b->restoreResolutions();
  EXPECT_EQ(gen2_test::bytesOf(b->record(1)), changed);
}

TEST(JXUIBundle2NewRecipe, AddsNewerKeysToOlderRecipes) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  Ref<MRMutableDictionary> properties = MRMutableDictionary::dictionary();
  properties->setObject(MRNumber::numberWithFloat(0.3f).get(), MRSTR("attrUnderOpacity").get());
  properties->setObject(MRNumber::numberWithInt(5).get(), MRSTR("attrWidgetType").get());
  Ref<MRMutableDictionary> node = MRMutableDictionary::dictionary();
  node->setObject(properties.get(), MRSTR("properties").get());
  b->addNewPropertiesToRecipe(node.get());

  auto number = [&](const std::string& key) {
    return dynamic_cast<MRNumber*>(properties->objectForKey(MRSTR(key.c_str()).get()));
  };
  EXPECT_EQ(properties->count(), 2u + 17u);
  EXPECT_FLOAT_EQ(number("attrUnderOpacity")->floatValue(), 0.3f);
  EXPECT_FLOAT_EQ(number("attrBezierApproximationConstant")->floatValue(), 0.5522848f);
  for (int n = 0; n < 4; ++n) {
    std::string digit = std::to_string(n);
    EXPECT_EQ(number("attrOutsideShadow" + digit + "YScale")->floatValue(), 1);
    EXPECT_EQ(number("attrOutsideShadow" + digit + "RScale")->floatValue(), 1);
    EXPECT_EQ(number("attrStripes" + digit + "Phase")->floatValue(), 0);
    EXPECT_FALSE(number("attrStripes" + digit + "Linear")->boolValue());
  }

  Ref<MRMutableDictionary> bare = MRMutableDictionary::dictionary();
  b->addNewPropertiesToRecipe(bare.get());
  EXPECT_EQ(bare->count(), 0u);
  b->addNewPropertiesToRecipe(nullptr);
}

}  // namespace
