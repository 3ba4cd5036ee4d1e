// First-generation recipes and drawing: parameters added to older
// recipes, resources by name, and the inputs the whole-button filter gets
// (read back from the kernels the filter applies with them).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "uibundle/bundle1.h"
#include "uibundle/filters/generator_filters.h"

namespace {

const float kPPIs[5] = {100, 125, 150, 200, 400};

Ref<JXUIBundle1> makeBundle() {
  Ref<JXUIBundle1> bundle = MRMake<JXUIBundle1>();
  bundle->initialize(kPPIs);
  bundle->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/sample.bundle").get());
  return bundle;
}

// The application of the kernel of that name, or null.
const JXFilterApplication* applied(const std::vector<JXFilterApplication>& all, const char* kernel) {
  for (const JXFilterApplication& a : all)
    if (a.kernelName == kernel) return &a;
  return nullptr;
}

Ref<JXImage> pictureOfWidth(double w) {
  return JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0).get())->imageByCroppingToRect(DXRect{{0, 0}, {w, 8}});
}

TEST(JXUIBundle1Button, FilterInputs) {
  generator_filters::defineGeneratorFilters();
  // A pole with its stripes from the gradient: its kernels take the
  // rectangle, the map's radius, the gradient's size and the phase.
  ButtonStructure s{};
  s.shape.buttonType = 6;
  s.shape.buttonMinX = 10, s.shape.buttonMinY = 20, s.shape.buttonMaxX = 50, s.shape.buttonMaxY = 44;
  s.buttonRadius = 12;
  s.poleUseStripeGradient = 1;
  s.showButton = 1;
  Ref<JXImage> map = pictureOfWidth(128), stripes = pictureOfWidth(64);
  struct Case {
    float phase;
    bool on;
  } cases[] = {{0.7f, false}, {1.2f, true}, {256.5f, false}, {-1.5f, true}, {NAN, false}, {1e20f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    JXFilterApplyRecorder recorder;
    EXPECT_TRUE(JXUIBundle1::buttonResult(&s, map.get(), map.get(), map.get(), nullptr, stripes.get(), c.phase));
    const JXFilterApplication* pole = applied(recorder.applications(), "poleButtonGradient");
    ASSERT_TRUE(pole);
    // The stripe vector's third component is the phase, handed on as a flag.
    auto* stripe = dynamic_cast<JXVector*>(pole->arguments[10].get());
    ASSERT_TRUE(stripe);
    EXPECT_EQ(stripe->Z(), c.on ? 1 : 0);
    // The material size is twice the map radius: half the map's width.
    auto* size = dynamic_cast<JXVector*>(pole->arguments[9].get());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->X(), 128);
    // The gradient vector is (g / 2R, g / 2) with g the gradient's width.
    auto* gradient = dynamic_cast<JXVector*>(pole->arguments[13].get());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->Y(), 32);
    // The pole's mask keeps to the rectangle (10, 20, 40, 24).
    const JXFilterApplication* mask = applied(recorder.applications(), "poleAlpha");
    ASSERT_TRUE(mask);
    auto* shape = dynamic_cast<JXFilterShape*>(mask->options->objectForKey(MRSTR("definition").get()));
    ASSERT_TRUE(shape);
    const DXRect r = shape->extent();
    EXPECT_EQ(r.origin.x, 10);
    EXPECT_EQ(r.origin.y, 20);
    EXPECT_EQ(r.size.width, 40);
    EXPECT_EQ(r.size.height, 24);
  }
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
