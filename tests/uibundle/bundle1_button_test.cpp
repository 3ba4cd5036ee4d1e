// First-generation recipes and drawing: parameters added to older
// recipes, resources by name, and the inputs the whole-button filter gets
// (a recording stand-in of that filter takes them here).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "uibundle/bundle1.h"

// Records what is set on it, under the whole-button filter's name. The
// library's own filter of that name is found by name only when it was used
// first; this test runs first in its program.
class RecordingFullButton : public JXFilter {
  MR_DECLARE_CLASS(RecordingFullButton, JXFilter)

 public:
  static inline Ref<MRMutableDictionary> last;
  void setValue_forKey(MRObject* value, const MRString* key) override {
    if (!last) last = MRMutableDictionary::dictionary();
    if (value) last->setObject(value, key);
  }
  Ref<MRObject> valueForKey(const MRString*) override { return nullptr; }
};
MR_DEFINE_CLASS_NAMED(RecordingFullButton, "JXFullButton", JXFilter)

namespace {

const float kPPIs[5] = {100, 125, 150, 200, 400};

Ref<JXUIBundle1> makeBundle() {
  Ref<JXUIBundle1> bundle = MRMake<JXUIBundle1>();
  bundle->initialize(kPPIs);
  bundle->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/sample.bundle").get());
  return bundle;
}

MRObject* input(const char* key) { return RecordingFullButton::last->objectForKey(MRSTR(key).get()); }

Ref<JXImage> pictureOfWidth(double w) {
  return JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0).get())->imageByCroppingToRect(DXRect{{0, 0}, {w, 8}});
}

TEST(JXUIBundle1Button, FilterInputs) {
  MRClass* recording = RecordingFullButton::classRecord();
  if (MRClassFromString("JXFullButton") != recording)
    GTEST_SKIP() << "the library's whole-button filter was used before the recording one";
  ButtonStructure s{};
  s.shape.buttonMinX = 10, s.shape.buttonMinY = 20, s.shape.buttonMaxX = 50, s.shape.buttonMaxY = 44;
  Ref<JXImage> map = pictureOfWidth(128), stripes = pictureOfWidth(64);
  struct Case {
    float phase;
    bool on;
  } cases[] = {{0.7f, false}, {1.2f, true}, {256.5f, false}, {-1.5f, true}, {NAN, false}, {1e20f, false}};
  for (const Case& c : cases) {
    RecordingFullButton::last = nullptr;
    JXUIBundle1::buttonResult(&s, map.get(), map.get(), map.get(), nullptr, stripes.get(), c.phase);
    ASSERT_TRUE(RecordingFullButton::last);
    auto* phase = dynamic_cast<MRNumber*>(input("inputPhase"));
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->boolValue(), c.on) << c.phase;
  }
  auto* rect = dynamic_cast<JXVector*>(input("inputRoundRectangleRect"));
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->X(), 10);
  EXPECT_EQ(rect->Y(), 20);
  EXPECT_EQ(rect->Z(), 40);
  EXPECT_EQ(rect->W(), 24);
  EXPECT_EQ(dynamic_cast<MRNumber*>(input("inputStripeGradientSize"))->floatValue(), 64);
  EXPECT_EQ(dynamic_cast<MRNumber*>(input("inputButtonMapRadius"))->floatValue(), 64);
}

TEST(JXUIBundle1Button, PatternedMaterialUsesThePicture) {
  Ref<JXImage> picture = pictureOfWidth(16);
  MaterialParameters m{};
  EXPECT_EQ(JXUIBundle1::eMapResult_eMap_type(picture.get(), &m, 1).get(), picture.get());
}

TEST(JXUIBundle1Recipe, AddsWhatOlderRecipesLack) {
  Ref<JXUIBundle1> bundle = makeBundle();
  Ref<MRMutableDictionary> node = MRMutableDictionary::dictionary();
  node->setObject(MRMutableDictionary::dictionary().get(), MRSTR("properties").get());
  bundle->setChanges(false);
  bundle->addNewPropertiesToRecipe(node.get());
  EXPECT_TRUE(bundle->changes());
  auto* properties = dynamic_cast<MRDictionary*>(node->objectForKey(MRSTR("properties").get()));
  EXPECT_EQ(dynamic_cast<MRNumber*>(properties->objectForKey(MRSTR("masterOpacity").get()))->floatValue(), 1.0f);
  EXPECT_EQ(dynamic_cast<MRString*>(properties->objectForKey(MRSTR("highlightMaterialName").get()))->utf8(),
            "highlightmaterial");
  EXPECT_EQ(properties->count(), 73u);
  // A recipe that has every key is left as it is, the flag untouched.
  bundle->setChanges(false);
  bundle->addNewPropertiesToRecipe(node.get());
  EXPECT_FALSE(bundle->changes());
  EXPECT_EQ(properties->count(), 73u);
}

TEST(JXUIBundle1Recipe, ResourcesByName) {
  Ref<JXUIBundle1> bundle = makeBundle();
  testing::internal::CaptureStderr();
  EXPECT_EQ(bundle->setStringParameterValue_to(115, MRSTR("nosuch").get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file nosuch.pdf can not be opened\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(bundle->setStringParameterValue_to(117, MRSTR("nosuch").get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file nosuch.png can not be opened\n");
  EXPECT_EQ(bundle->setStringParameterValue_to(116, MRSTR("a").get()), 0);
  EXPECT_EQ(bundle->setStringParameterValue_to(117, MRSTR("a").get()), 0);
  EXPECT_TRUE(bundle->buttonShadingSource_);
  EXPECT_EQ(bundle->setStringParameterValue_to(117, MRSTR("a").get()), 0);
  // File names that would leave the resource folder are refused.
  for (const char* name : {"../a.png", "x/a.png", "..", ""}) {
    EXPECT_FALSE(bundle->setButtonEMap(MRSTR(name).get())) << name;
    EXPECT_FALSE(bundle->setFigure(MRSTR(name).get())) << name;
  }
  EXPECT_TRUE(bundle->setButtonEMap(MRSTR("dot.png").get()));
  EXPECT_NE(bundle->buttonEMapPath_->utf8().find("/Contents/Resources/dot.png"), std::string::npos);
}

}  // namespace
