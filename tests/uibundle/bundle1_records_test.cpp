// First-generation recipe set-up and density records: a new recipe's
// values and default resources, saving, restoring and copying records,
// quiesce, and the per-level material maps.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/data.h"
#include "image/api/jx_vector.h"
#include "image/api/jx_color.h"
#include "platform/razador/number.h"
#include "uibundle/bundle1.h"
#include "uibundle/filters/generator_filters.h"

namespace {

namespace fs = std::filesystem;
const float kPPIs[5] = {100, 125, 150, 200, 400};
const std::string kSample = HELVIN_TEST_DATA "/uibundle/sample.bundle";

// The bundle gets its densities and its folder but no recipe. Tests that need filled records call
// initializeRecipe themselves.
Ref<JXUIBundle1> makeBundle(const std::string& path) {
  Ref<JXUIBundle1> bundle = MRMake<JXUIBundle1>();
  bundle->initialize(kPPIs);
  bundle->setBundlePath(MRSTR(path.c_str()).get());
  return bundle;
}

// A bundle folder holding the five default resources.
struct DefaultsBundle {
  fs::path root;
  DefaultsBundle() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root = fs::temp_directory_path() / ("helvin-bundle1-" + std::to_string(::getpid()) + ".bundle");
    fs::path resources = root / "Contents" / "Resources";
    fs::create_directories(resources);
    fs::path png = fs::path(kSample) / "Contents" / "Resources" / "a.png";
    // One picture is copied under all four names, so the test can tell the resources apart by file
    // name only, not by content. Overwriting lets a folder left behind under the same process id
    // be used again, where a plain copy would throw.
    for (const char* name : {"bluemap.png", "inlaymaterial.png", "glasshighlightmaterial.png", "progressramp3graf.png"})
      fs::copy_file(png, resources / name, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(kSample) / "Contents" / "Resources" / "arrow.pdf", resources / "checkmark.pdf",
                  fs::copy_options::overwrite_existing);
  }
  ~DefaultsBundle() { fs::remove_all(root); }
};

// A missing path becomes an empty name, so the comparison fails with a readable message instead of
// reading through null.
std::string lastComponent(const MRString* path) { return path ? fs::path(path->utf8()).filename().string() : ""; }

TEST(JXUIBundle1Records, NewRecipeTakesDefaultsAndResources) {
  // Declared before the bundle, so it is destroyed after it and the files exist for as long as the
  // bundle does.
  DefaultsBundle folder;
  Ref<JXUIBundle1> bundle = makeBundle(folder.root.string());
  // The two coordinates differ, so swapping x and y would show in the centres checked below.
  bundle->initializeRecipe(DXPoint{40, 30});
  EXPECT_EQ(lastComponent(bundle->buttonEMapPath_.get()), "bluemap.png");
  EXPECT_EQ(lastComponent(bundle->inlayEMapPath_.get()), "inlaymaterial.png");
  EXPECT_EQ(lastComponent(bundle->highlightEMapPath_.get()), "glasshighlightmaterial.png");
  EXPECT_EQ(lastComponent(bundle->stripeGradientPath_.get()), "progressramp3graf.png");
  EXPECT_EQ(lastComponent(bundle->figurePath_.get()), "checkmark.pdf");
  // A path only says that a file was found; the sources show that each one was also opened.
  EXPECT_TRUE(bundle->buttonShadingSource_ && bundle->inlayShadingSource_ && bundle->highlightShadingSource_ &&
              bundle->stripeGradientSource_);
  EXPECT_GT(bundle->buttonEMapSize().width, 0);
  for (int level = 0; level < kJXUILevelCount; ++level) {
    const ButtonResolutionData* r = bundle->record(level);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->structure.shape.buttonCenterX, 40) << level;
    EXPECT_EQ(r->structure.shape.buttonCenterY, 30) << level;
    for (const MaterialParameters* m : {&r->buttonMaterial, &r->inlayMaterial, &r->highlightMaterial}) {
      EXPECT_EQ(m->Choke, 1.0f) << level;
      // Seven fields are checked through one sum, which is zero for a new material. Choke is left
      // out because it starts at 1.
      EXPECT_EQ(m->Pull + m->Angle + m->Blur + m->Edge + m->Flat + m->Bright + m->Contr, 0.0f) << level;
    }
  }
}

TEST(JXUIBundle1Records, MissingDefaultsLeaveResourcesEmpty) {
  Ref<JXUIBundle1> bundle = makeBundle(kSample);
  // A picture is set first, so the empty fields below show that initializeRecipe clears what was
  // there, not merely that nothing was ever loaded.
  ASSERT_TRUE(bundle->setButtonEMap(MRSTR("dot.png").get()));
  bundle->initializeRecipe(DXPoint{0, 0});
  EXPECT_FALSE(bundle->buttonEMapPath_);
  EXPECT_FALSE(bundle->buttonShadingSource_);
  EXPECT_FALSE(bundle->figurePath_);
  EXPECT_EQ(bundle->buttonEMapSize().width, 0);
  // The records are still filled when no default resource is found; level 2 has the starting type
  // 0.
  EXPECT_EQ(bundle->record(2)->structure.shape.buttonType, 0);
}

TEST(JXUIBundle1Records, SaveRestoreAndCopy) {
  Ref<JXUIBundle1> bundle = makeBundle(kSample);
  bundle->initializeRecipe(DXPoint{10, 10});
  ButtonResolutionData* zero = bundle->record(0);
  ButtonResolutionData* three = bundle->record(3);
  ButtonResolutionData saved{};
  // The 7 is a marker in the target. It has to survive the save, which shows that the material is
  // left untouched and not written as zero.
  saved.buttonMaterial.Pull = 7;
  zero->structure.buttonRadius = 3.25f;
  zero->buttonMaterial.Pull = 0.5f;
  bundle->saveResolutionData_into(zero, &saved);
  EXPECT_EQ(saved.structure.buttonRadius, 3.25f);
  EXPECT_EQ(saved.buttonMaterial.Pull, 7);  // materials are not saved
  // Both values change after the save, so restoring has a visible effect: the radius returns to
  // 3.25 while Pull stays at the new 0.75.
  zero->structure.buttonRadius = 9;
  zero->buttonMaterial.Pull = 0.75f;
  bundle->restoreResolutionData_from(zero, &saved);
  EXPECT_EQ(zero->structure.buttonRadius, 3.25f);
  EXPECT_EQ(zero->buttonMaterial.Pull, 0.75f);  // nor restored
  // A copy takes materials and structure, unscaled whatever the ratio, and
  // leaves each record its own figure.
  for (float ratio : {0.5f, 4.0f}) {
    // Reset on each round, or the second ratio would pass on the result of the first copy.
    three->structure.buttonRadius = 1;
    bundle->copyResolutionData_into_withRatio(zero, three, ratio);
    // Scaling would give 1.625 for a ratio of 0.5 and 13 for a ratio of 4; the copy must stay at
    // 3.25 for both.
    EXPECT_EQ(three->structure.buttonRadius, 3.25f) << ratio;
    EXPECT_EQ(three->buttonMaterial.Pull, 0.75f) << ratio;
  }
}

TEST(JXUIBundle1Records, QuiesceEmptiesResources) {
  Ref<JXUIBundle1> bundle = makeBundle(kSample);
  ASSERT_TRUE(bundle->setButtonEMap(MRSTR("dot.png").get()));
  ASSERT_TRUE(bundle->setFigure(MRSTR("arrow.pdf").get()));
  // The call goes through the base class, as from code that does not know the generation, and must
  // still empty the resources this class holds.
  JXUIBundleBase* base = bundle.get();
  base->quiesce();
  EXPECT_FALSE(bundle->buttonEMapPath_ || bundle->buttonShadingSource_ || bundle->figurePath_);
}

TEST(JXUIBundle1Records, MaterialMapsPerLevelAndBackground) {
  Ref<JXUIBundle1> bundle = makeBundle(kSample);
  ASSERT_TRUE(bundle->setButtonEMap(MRSTR("dot.png").get()));
  // Only level 1 gets the patterned type; the other levels keep the type they had.
  bundle->record(1)->structure.buttonMaterialType = 1;
  // A patterned material of level 1 is the picture itself; no level 5.
  EXPECT_EQ(bundle->buttonEMapResultForResolution(1).get(), bundle->buttonShadingSource_.get());
  // Levels run from 0 to 4, so one past the end and one before the start must both give an empty
  // result and not reach outside the records.
  EXPECT_FALSE(bundle->buttonEMapResultForResolution(5));
  EXPECT_FALSE(bundle->inlayEMapResultForResolution(-1));
  EXPECT_EQ(bundle->buttonEMapSize().width, bundle->buttonShadingSource_->extent().size.width);

  // The background filter's applications show what the bundle set on it:
  // the texture (repeated by the metal styles), the width as a float (the
  // metal gradient's end point) and the type as an integer (the kernels).
  generator_filters::defineGeneratorFilters();
  // Sixteen pixels of four bytes each. The row length of 16 passed below is 4 pixels times 4
  // bytes.
  const uint8_t pixels[4 * 4 * 4] = {};
  Ref<MRData> data = MRData::dataWithBytes(pixels, sizeof pixels);
  Ref<JXImage> texture = JXImage::imageWithBitmapData(data.get(), 16, DXSizeMake(4, 4), kJXFormatRGBA8, nullptr);
  {
    // Each recorder lives in its own block, so the second count starts from nothing and does not
    // include these three applications.
    JXFilterApplyRecorder recorder;
    EXPECT_TRUE(JXUIBundle1::backgroundResult_forRect_metalTexture(0, DXRect{{5, 6}, {120.3, 40}}, texture.get()));
    ASSERT_EQ(recorder.applications().size(), 3u);
    const JXFilterApplication& gradient = recorder.applications()[0];
    EXPECT_EQ(gradient.kernelName, "metalGradient");
    auto* end = dynamic_cast<JXVector*>(gradient.arguments.at(1).get());
    // The cast gives null when the argument is of another kind; stopping here keeps the next line
    // from reading through it.
    ASSERT_NE(end, nullptr);
    // 120.3 has no exact binary form, so its float and double values differ. Exact equality with
    // the widened float shows that the width was passed on as a float.
    EXPECT_EQ(end->X(), static_cast<double>(120.3f));
    const JXFilterApplication& repeat = recorder.applications()[1];
    EXPECT_EQ(repeat.kernelName, "affineTransformTexture");
    auto* sampler = dynamic_cast<JXSampler*>(repeat.arguments.at(0).get());
    ASSERT_NE(sampler, nullptr);
    // A width of 4 is that of the texture, so the repeat samples the given picture and not the
    // gradient, which spans the 120.3 of the rectangle.
    EXPECT_EQ(sampler->extent().size.width, 4);
  }
  {
    JXFilterApplyRecorder recorder;
    EXPECT_TRUE(JXUIBundle1::backgroundResult_forRect_metalTexture(2, DXRect{{5, 6}, {120.5, 40}}, texture.get()));
    // Style 2 is drawn by a single kernel, with neither the gradient nor the repeated texture of
    // style 0.
    ASSERT_EQ(recorder.applications().size(), 1u);
    EXPECT_EQ(recorder.applications()[0].kernelName, "paper");
  }
  // A style without a background gives an empty result, even with a valid rectangle and texture.
  EXPECT_FALSE(JXUIBundle1::backgroundResult_forRect_metalTexture(7, DXRect{{5, 6}, {120.5, 40}}, texture.get()));
}

}  // namespace
