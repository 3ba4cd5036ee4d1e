// Density records: recipe values to level values, interpolation across
// densities, compaction back into recipe values, and the interpolated
// record.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/razador/number.h"
#include "tests/uibundle/test_kind.h"

namespace {

Ref<MRArray> numbers(std::initializer_list<double> values) {
  Ref<MRMutableArray> array = MRMutableArray::array();
  for (double v : values) array->addObject(MRNumber::numberWithDouble(v).get());
  return array;
}

TEST(JXUIBundleResolution, RecipeValuesToLevels) {
  struct Case {
    const char* name;
    Ref<MRObject> value;
    float expected[5];
    const char* log;
  } cases[] = {
      {"number", MRNumber::numberWithFloat(3), {3, 3, 3, 3, 3}, ""},
      {"two pairs", numbers({100, 2, 200, 4}), {2, 2.5f, 3, 4, 4}, ""},
      {"below the first density", numbers({125, 2, 200, 4}), {1.3333334f, 2, 2.6666667f, 4, 4}, ""},
      {"three entries", numbers({100, 7, 200}), {7, 7, 7, 7, 7},
       "off number of terms in paramter array\ntoo few terms in paramter array\n"},
      {"six pairs", numbers({100, 1, 125, 2, 150, 3, 200, 4, 400, 5, 500, 6}), {1, 2, 3, 4, 5},
       "too many terms in paramter array\n"},
      {"empty", numbers({}), {0, 0, 0, 0, 0}, "too few terms in paramter array\n"},
      // Densities that descend or repeat are sorted and repeats dropped.
      {"descending", numbers({200, 4, 100, 2}), {2, 2.5f, 3, 4, 4}, ""},
      {"repeated", numbers({100, 2, 100, 9, 200, 4}), {2, 2.5f, 3, 4, 4}, ""},
      {"all one density", numbers({100, 2, 100, 9}), {2, 2, 2, 2, 2}, ""},
      {"first two densities equal", numbers({200, 2, 200, 9, 400, 5}), {0.5f, 0.875f, 1.25f, 2, 5}, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    float out[5] = {-1, -1, -1, -1, -1};
    testing::internal::CaptureStderr();
    JXUIBundleBase::values_forResolutions_withCount_fromArrayOrNumber(out, kTestPPIs, 5, c.value.get());
    std::string log = testing::internal::GetCapturedStderr();
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5) << i;
    if (*c.log) {
      EXPECT_EQ(log, c.log);
    }
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(JXUIBundleResolution, UnknownValueKeepsLevels) {
  float out[5] = {1, 2, 3, 4, 5};
  testing::internal::CaptureStderr();
  JXUIBundleBase::values_forResolutions_withCount_fromArrayOrNumber(out, kTestPPIs, 5, MRSTR("x").get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown class for parameter\n");
  EXPECT_EQ(out[4], 5);
}

TEST(JXUIBundleResolution, Interpolation) {
  const float levels[5] = {1, 2, 3, 4, 5};
  struct Case {
    float ppi, expected;
  } cases[] = {{112.5f, 1.5f}, {500, 5}, {125.00005f, 2}, {150, 3}, {300, 4.5f}, {50, -1}};
  for (const Case& c : cases)
    EXPECT_NEAR(JXUIBundleBase::evaluateFromResolutionArray_valueArray_arrayCount_atResolution(kTestPPIs, levels, 5,
                                                                                               c.ppi),
                c.expected, 1e-5)
        << c.ppi;
  testing::internal::CaptureStderr();
  EXPECT_EQ(JXUIBundleBase::evaluateFromResolutionArray_valueArray_arrayCount_atResolution(kTestPPIs, levels, 5, NAN),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "assertion failure in evaluateFromResolutionArray:valueArray:arrayCount:atResolution:\n");
}

std::vector<float> floatsOf(const MRObject* value) {
  std::vector<float> out;
  if (auto* n = dynamic_cast<const MRNumber*>(value)) out.push_back(n->floatValue());
  if (auto* a = dynamic_cast<const MRArray*>(value))
    for (MRObject* o : *a) out.push_back(static_cast<MRNumber*>(o)->floatValue());
  return out;
}

TEST(JXUIBundleResolution, Compaction) {
  struct Case {
    float values[5];
    std::vector<float> expected;
    bool number;
  } cases[] = {
      {{3, 3.00005f, 3, 2.9999f, 3}, {3}, true},
      {{1, 2, 3, 5, 13}, {100, 1, 400, 13}, false},
      // Only the windows at 0 and 2 are tried in the first pass.
      {{0, 2, 3, 5, 0}, {100, 0, 125, 2, 150, 3, 200, 5, 400, 0}, false},
  };
  for (const Case& c : cases) {
    Ref<MRObject> saved = JXUIBundleBase::arrayOrNumberFromResolutions_andValues_withCount(kTestPPIs, c.values, 5);
    EXPECT_EQ(dynamic_cast<MRNumber*>(saved.get()) != nullptr, c.number);
    EXPECT_EQ(floatsOf(saved.get()), c.expected);
  }
}

TEST(JXUIBundleResolution, SimplifyFloatString) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"10.0", "10"}, {"0.0", "0"}, {"10", "10"},
               {"100", "100"}, {"5.", "5"}, {"0", "0"}};
  for (const Case& c : cases) {
    char buffer[256];
    JXUIBundleBase::simplifyFloatString_to(c.text, buffer);
    EXPECT_STREQ(buffer, c.expected) << c.text;
  }
  std::string longText(400, '1');
  char buffer[256];
  JXUIBundleBase::simplifyFloatString_to(longText.c_str(), buffer);
  EXPECT_EQ(std::string(buffer).size(), 255u);
}

TEST(JXUIBundleResolution, InterpolatedRecordAndOutOfRangeLevels) {
  Ref<TestKind> kind = makeTestKind();
  ASSERT_TRUE(kind->setPath(MRSTR("button.push").get()));
  TestRecord record{};
  kind->computeInterpolatedResolution_data(175, &record);
  EXPECT_FLOAT_EQ(record.ratio, 1.75f);
  EXPECT_EQ(record.ints[0], 2);
  EXPECT_FLOAT_EQ(record.floats[0], 10);
  EXPECT_FLOAT_EQ(record.floats[1], 3.5f);
  // Levels outside 0-4 are neither read nor written.
  kind->setFloatParameterValue_forResolution_to(2, 5, 99);
  kind->setFloatParameterValue_forResolution_to(2, -1, 99);
  EXPECT_EQ(kind->resolution(5), nullptr);
  Measurements m{};
  kind->measurements_fromResolution(&m, 7);
  EXPECT_EQ(kind->buttonResultForResolution(-1).get(), nullptr);
  kind->copyResolution_into(0, 9);
  for (int level = 0; level < 5; ++level) EXPECT_FLOAT_EQ(kind->floatParameterValue_forResolution(2, level), 10);
}

TEST(JXUIBundleResolution, SaveParameter) {
  Ref<TestKind> kind = makeTestKind();
  ASSERT_TRUE(kind->setPath(MRSTR("button").get()));
  Ref<MRMutableDictionary> saved = MRMutableDictionary::dictionary();
  for (int32_t id = 0; id < 8; ++id) {
    testing::internal::CaptureStderr();
    kind->saveParameter_to(id, saved.get());
    std::string log = testing::internal::GetCapturedStderr();
    if (id == 7) {
      EXPECT_EQ(log, "attempt to set attribute title to nil\n");
    }
  }
  EXPECT_EQ(floatsOf(saved->objectForKey(MRSTR("height").get())), (std::vector<float>{100, 2, 200, 4, 400, 4}));
  EXPECT_EQ(floatsOf(saved->objectForKey(MRSTR("width").get())), std::vector<float>{10});
  EXPECT_EQ(saved->objectForKey(MRSTR("title").get()), nullptr);
  EXPECT_TRUE(static_cast<MRString*>(saved->objectForKey(MRSTR("name").get()))->isEqualToString(MRSTR("plain").get()));
}

}  // namespace
