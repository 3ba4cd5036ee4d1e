// The second-generation record setters: every id through the setter of
// each kind, and the per-light setters across the five levels.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tests/uibundle/gen2/gen2_test_support.h"

namespace {

using gen2_test::bytesOf;
using gen2_test::changedBytes;

// Values whose every byte is non-zero, so that each byte of a field shows
// when it is written.
constexpr int32_t kInt = 0x41424344;
const float kFloat = std::bit_cast<float>(0x41424344u);

// Sets an id through one setter kind; the reader of that kind says what
// the record holds.
void setThrough(JXUIBundle2* b, int32_t kind, int32_t id, void* record) {
  if (kind == kJXUIParamBool) b->setBoolParameterValue_to_inResolutionData(id, true, record);
  if (kind == kJXUIParamInt) b->setIntParameterValue_to_inResolutionData(id, kInt, record);
  if (kind == kJXUIParamFloat) b->setFloatParameterValue_to_inResolutionData(id, kFloat, record);
}

// The ids of the upper blur radii, whose fields follow the lower ones'.
bool isUpperBlurRadius(int32_t id) {
  for (int32_t base : {137, 702, 1460})
    if (id >= base && id < base + 16 * 29 && (id - base) % 29 == 27) return true;
  return false;
}

TEST(JXUIBundle2Setters, EveryIdRoundTripsThroughItsKindAndOnlyItsField) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  WidgetResolutionData* r = b->record(0);
  const std::vector<unsigned char> zero = bytesOf(r);
  std::map<int32_t, size_t> placeOf;  // id -> first byte written
  for (int32_t id = -2; id < 2046; ++id) {
    int32_t type = JXUIBundle2::typeForParameter(id);
    bool valid = id >= 0 && id < 2044;
    for (int32_t kind : {kJXUIParamBool, kJXUIParamInt, kJXUIParamFloat}) {
      setThrough(b.get(), kind, id, r);
      std::vector<size_t> changed = changedBytes(zero, r);
      if (!valid || kind != type) {
        EXPECT_TRUE(changed.empty()) << "id " << id << " through setter kind " << kind;
      } else {
        size_t width = kind == kJXUIParamBool ? 1 : 4;
        ASSERT_EQ(changed.size(), width) << "id " << id;
        EXPECT_EQ(changed.back() - changed.front() + 1, width) << "id " << id;
        EXPECT_EQ(changed.front() % width, 0u) << "id " << id;
        placeOf[id] = changed.front();
        if (kind == kJXUIParamBool) {
          EXPECT_TRUE(b->boolParameterValue(id)) << id;
        } else if (kind == kJXUIParamInt) {
          EXPECT_EQ(b->intParameterValue(id), kInt) << id;
        } else {
          EXPECT_EQ(b->floatParameterValue_forResolution(id, 0), kFloat) << id;
        }
      }
      std::memcpy(r, zero.data(), zero.size());
    }
  }
  // Fields lie in id order, but each light's upper blur radius follows its
  // lower one; strings have no setter here and are left out.
  std::vector<std::pair<int32_t, size_t>> order(placeOf.begin(), placeOf.end());
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    auto [id, at] = order[k];
    auto [nextId, nextAt] = order[k + 1];
    if (isUpperBlurRadius(id)) {
      ASSERT_EQ(nextId, id + 1);
      EXPECT_GT(at, nextAt) << "upper blur radius " << id << " lies after its lower one";
      ASSERT_LT(k + 2, order.size());
      EXPECT_LT(at, order[k + 2].second) << id;
    } else {
      EXPECT_LT(at, nextAt) << "ids " << id << " and " << nextId;
    }
  }

  // Named fields at the families' edges.
  const auto* base = reinterpret_cast<const unsigned char*>(r);
  auto at = [&](const void* field) { return static_cast<size_t>(static_cast<const unsigned char*>(field) - base); };
  const std::pair<int32_t, const void*> named[] = {
      {0, &r->WidgetType},
      {49, &r->SectionIndex[23]},
      {53, &r->ChopType},
      {75, &r->RoundCenterX},
      {120, &r->PoleHorizontal},
      {122, &r->inlay.Enabled},
      {136, &r->inlay.LightCount},
      {164, &r->inlay.lights[0].UpperBlurRadius},
      {165, &r->inlay.lights[0].LowerBlurRadius},
      {600, &r->inlay.lights[15].LowerBlurRadius},
      {601, &r->outsideShadow[0].Enabled},
      {676, &r->outsideShadow[3].Knockout},
      {677, &r->button.Enabled},
      {695, &r->button.MaterialType},
      {701, &r->button.LightCount},
      {1109, &r->button.lights[14].Enabled},
      {1166, &r->insideColoring[0].Enabled},
      {1189, &r->insideColoring[3].BlendMode},
      {1190, &r->gradient[0].Enabled},
      {1226, &r->gradient[0].points[4].Spread},
      {1337, &r->gradient[3].points[4].Spread},
      {1338, &r->stripes[0].Enabled},
      {1401, &r->stripes[3].Linear},
      {1402, &r->insideShadow[0].Enabled},
      {1445, &r->insideShadow[3].YScale},
      {1446, &r->highlight.Enabled},
      {1459, &r->highlight.LightCount},
      {1923, &r->highlight.lights[15].LowerBlurRadius},
      {1924, &r->outline[0].Enabled},
      {1971, &r->outline[3].FadeOffset},
      {1972, &r->figure[0].Enabled},
      {2036, &r->figure[3].Render},
      {2042, &r->figure[3].ColorBlueW},
  };
  for (const auto& [id, field] : named) EXPECT_EQ(placeOf[id], at(field)) << "id " << id;
}

TEST(JXUIBundle2Setters, NullRecordIsLeftAlone) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->setBoolParameterValue_to_inResolutionData(88, true, nullptr);
  b->setIntParameterValue_to_inResolutionData(0, 1, nullptr);
  b->setFloatParameterValue_to_inResolutionData(50, 1, nullptr);
}

// One per-light setter: its light member (0-28, as the ids of one light
// run) and a call with a value whose bytes are all non-zero.
struct LightSetter {
  const char* name;
  int32_t member;
  std::function<void(JXUIBundle2*, int32_t section, int32_t light)> set;
};

std::vector<LightSetter> lightSetters() {
  using B = JXUIBundle2;
  auto f = [](void (B::*s)(int32_t, int32_t, float)) {
    return [s](B* b, int32_t section, int32_t light) { (b->*s)(section, light, kFloat); };
  };
  auto i = [](void (B::*s)(int32_t, int32_t, int32_t)) {
    return [s](B* b, int32_t section, int32_t light) { (b->*s)(section, light, kInt); };
  };
  return {
      {"enabled", 1, [](B* b, int32_t s, int32_t l) { b->setSection_light_enabledToValue(s, l, true); }},
      {"type", 2, i(&B::setSection_light_typeToValue)},
      {"positionX", 3, f(&B::setSection_light_positionXToValue)},
      {"positionY", 4, f(&B::setSection_light_positionYToValue)},
      {"positionZ", 5, f(&B::setSection_light_positionZToValue)},
      {"maskPositionX", 6, f(&B::setSection_light_maskPositionXToValue)},
      {"maskPositionY", 7, f(&B::setSection_light_maskPositionYToValue)},
      {"maskPositionZ", 8, f(&B::setSection_light_maskPositionZToValue)},
      {"colorRed", 9, f(&B::setSection_light_colorRedToValue)},
      {"colorGreen", 10, f(&B::setSection_light_colorGreenToValue)},
      {"colorBlue", 11, f(&B::setSection_light_colorBlueToValue)},
      {"colorAlpha", 12, f(&B::setSection_light_colorAlphaToValue)},
      {"blendMode", 13, i(&B::setSection_light_blendModeToValue)},
      {"brightness", 14, f(&B::setSection_light_brightnessToValue)},
      {"power", 15, f(&B::setSection_light_powerToValue)},
      {"imageScale", 17, f(&B::setSection_light_imageScaleToValue)},
      {"imageAngle", 18, f(&B::setSection_light_imageAngleToValue)},
      {"imageXOffset", 19, f(&B::setSection_light_imageXOffsetToValue)},
      {"imageYOffset", 20, f(&B::setSection_light_imageYOffsetToValue)},
      {"primitiveType", 21, i(&B::setSection_light_primitiveTypeToValue)},
      {"primitiveRadius", 22, f(&B::setSection_light_primitiveRadiusToValue)},
      {"primitiveWidth", 23, f(&B::setSection_light_primitiveWidthToValue)},
      {"primitiveHeight", 24, f(&B::setSection_light_primitiveHeightToValue)},
      {"primitiveSpacing", 25, f(&B::setSection_light_primitiveSpacingToValue)},
      {"primitiveThickness", 26, f(&B::setSection_light_primitiveThicknessToValue)},
      {"upperBlurRadius", 27, f(&B::setSection_light_upperBlurRadiusToValue)},
      {"lowerBlurRadius", 28, f(&B::setSection_light_lowerBlurRadiusToValue)},
  };
}

std::vector<std::vector<unsigned char>> levelBytes(JXUIBundle2* b) {
  std::vector<std::vector<unsigned char>> out;
  for (int level = 0; level < 5; ++level) out.push_back(bytesOf(b->record(level)));
  return out;
}

TEST(JXUIBundle2Setters, PerLightSettersWriteTheLightsFieldAtEveryLevel) {
  struct Section {
    int32_t kind, firstId;
  };
  for (const LightSetter& setter : lightSetters()) {
    for (Section section : {Section{0, 137}, Section{2, 702}, Section{7, 1460}}) {
      for (int32_t light : {0, 4, 15}) {
        Ref<JXUIBundle2> b = gen2_test::bundle();
        auto before = levelBytes(b.get());
        // Where the id of that member of that light lies.
        int32_t id = section.firstId + 29 * light + setter.member;
        WidgetResolutionData scratch{};
        std::vector<unsigned char> empty = bytesOf(&scratch);
        setThrough(b.get(), JXUIBundle2::typeForParameter(id), id, &scratch);
        std::vector<size_t> expected = changedBytes(empty, &scratch);
        ASSERT_FALSE(expected.empty()) << setter.name;

        setter.set(b.get(), section.kind, light);
        for (int level = 0; level < 5; ++level)
          EXPECT_EQ(changedBytes(before[static_cast<size_t>(level)], b->record(level)), expected)
              << setter.name << " section " << section.kind << " light " << light << " level " << level;
      }
    }
  }
}

TEST(JXUIBundle2Setters, PerLightSettersIgnoreOtherSectionsAndLights) {
  const std::pair<int32_t, int32_t> ignored[] = {{3, 4}, {1, 0}, {-1, 0}, {8, 0}, {2, 16}, {2, -1}, {0, 1000000},
                                                 {7, INT32_MIN}};
  for (const LightSetter& setter : lightSetters()) {
    Ref<JXUIBundle2> b = gen2_test::bundle();
    auto before = levelBytes(b.get());
    for (auto [section, light] : ignored) setter.set(b.get(), section, light);
    EXPECT_EQ(levelBytes(b.get()), before) << setter.name;
  }
}

TEST(JXUIBundle2Setters, ButtonLightPowerByKey) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->setSection_light_powerToValue(2, 4, 3.5f);
  int32_t id = b->parameterForKey(MRSTR("attrButtonLight4Power").get());
  for (int level = 0; level < 5; ++level) EXPECT_EQ(b->floatParameterValue_forResolution(id, level), 3.5f);
  EXPECT_EQ(b->section_lightPower(2, 4), 3.5f);
  b->setSection_light_upperBlurRadiusToValue(0, 0, 6);
  EXPECT_EQ(b->record(3)->inlay.lights[0].UpperBlurRadius, 6);
  EXPECT_EQ(b->record(3)->inlay.lights[0].LowerBlurRadius, 0);
}

TEST(JXUIBundle2Setters, EnforcedInterpolatedValues) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  const struct {
    int32_t id;
    float in, out;
  } cases[] = {
      {1943, 0.005f, 0.01f}, {1943, -3, 0.01f}, {1943, 0, 0.01f}, {1943, 0.02f, 0.02f},
      {1943, 0.01f, 0.01f},  {1931, -1, 0.01f}, {1967, 0, 0.01f}, {1930, 0.005f, 0.005f},
      {1955, INFINITY, INFINITY}, {1955, -INFINITY, 0.01f}, {50, -3, -3},
  };
  for (const auto& c : cases) EXPECT_EQ(b->enforceParameter_interpolatedValue(c.id, c.in), c.out) << c.id << " " << c.in;
}

}  // namespace
