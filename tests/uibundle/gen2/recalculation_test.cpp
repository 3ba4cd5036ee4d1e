// Recalculation of derived data: what each mask bit and each needed rule
// rebuilds, resources that are missing, sharing from a first record, and
// the entry points by level.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image/api/jx_color.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/outline_test_support.h"

namespace {

using outline_test::BundleFolder;
using outline_test::Pixels;
using outline_test::RecordingBundle;
using outline_test::TempRecord;

// A square of side 50 about the centre of a media box centred on 0, filled
// in the page's own black.
const char* kSquare = "-25 -25 m 25 -25 l 25 25 l -25 25 l h f";
const pdf_test::Box kCentred{-50, -50, 100, 100};

// A bundle over a folder holding the new recipe's outline and figure
// ("checkmark.pdf"), its light picture ("light.png"), a path file
// ("star.bez") and a material picture ("wood.png").
struct Fixture {
  BundleFolder folder;
  Ref<JXUIBundle2> b;
  explicit Fixture(const std::string& name, bool withLight = true) : folder(name) {
    EXPECT_TRUE(folder.addPDF("checkmark", {kSquare}, kCentred));
    if (withLight) folder.addPNG("light");
    folder.addPNG("wood");
    folder.addPathFile("square.bez", "star");
    b = gen2_test::bundle();
    b->setBundlePath(MRSTR(folder.root.string().c_str()).get());
  }
};

std::string logged(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

int lightImages(const WidgetLight* lights) {
  int n = 0;
  for (int k = 0; k < kWidgetLightCount; ++k) n += lights[k].image != nullptr;
  return n;
}

TEST(JXUIBundle2Recalculation, EverythingOrWhatIsNeeded) {
  Fixture fx("everything");
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  WidgetResolutionData& r = *t.r;
  r.outsideShadow[1].Enabled = 1;
  r.outline[2].Enabled = 1;
  r.figure[3].Enabled = 1;
  r.button.lights[2].Type = 1;
  r.figure[1].Name->release();
  r.figure[1].Name = nullptr;

  // Mask 0: only the missing objects of enabled groups, and pictures only
  // of lights whose type needs one.
  EXPECT_EQ(logged([&] { fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0, nullptr); }), "");
  EXPECT_TRUE(r.mask);
  EXPECT_FALSE(r.customOutlineMask);  // a circle needs no outline
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(r.outsideShadow[n].image != nullptr, n == 1) << n;
    EXPECT_FALSE(r.insideShadow[n].image) << n;
    EXPECT_EQ(r.outline[n].image != nullptr, n == 2) << n;
    EXPECT_EQ(r.figure[n].image != nullptr, n == 3) << n;
  }
  EXPECT_EQ(lightImages(r.button.lights), 1);
  EXPECT_TRUE(r.button.lights[2].image);
  EXPECT_EQ(lightImages(r.inlay.lights), 0);

  // Everything: disabled groups too, every named figure, every light with
  // an image name whatever its type, within the light count.
  JXImage* mask = r.mask;
  EXPECT_EQ(logged([&] { fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0xFFFFFFFEu, nullptr); }), "");
  EXPECT_NE(r.mask, mask);
  EXPECT_TRUE(r.customOutlineMask);
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(r.outsideShadow[n].image) << n;
    EXPECT_TRUE(r.insideShadow[n].image) << n;
    EXPECT_TRUE(r.outline[n].image) << n;
    EXPECT_EQ(r.figure[n].image != nullptr, n != 1) << n;
  }
  EXPECT_EQ(lightImages(r.button.lights), 7);
  EXPECT_EQ(lightImages(r.inlay.lights), 7);
  EXPECT_EQ(lightImages(r.highlight.lights), 7);
  EXPECT_FALSE(r.button.materialImage);  // no material name
}

TEST(JXUIBundle2Recalculation, CustomOutline) {
  Fixture fx("custom_outline");
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  WidgetResolutionData& r = *t.r;
  r.WidgetType = 8;
  r.outsideShadow[0].Enabled = 1;

  // Needed for a type-8 widget: the PDF of the name, upright as on its
  // page, then its mask.
  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0, nullptr);
  EXPECT_EQ(outline_test::describe(r.customOutlineMask).substr(0, 28), "[closed (-25,-25 -25,-25 25,");
  EXPECT_TRUE(r.mask);
  EXPECT_TRUE(r.outsideShadow[0].image);

  // A path file when there is no PDF, on every recalculation (the base
  // remembers the path under the name alone).
  gen2_test::Counted<MRString> star(MRSTR("star"));
  r.CustomOutlineName->release();
  r.CustomOutlineName = star.owned();
  for (int round = 0; round < 2; ++round) {
    fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x2000, nullptr);
    EXPECT_EQ(outline_test::describe(r.customOutlineMask).substr(0, 20), "[closed (0,0 0,0 10,") << round;
  }

  // "untitled" clears it; the shape is then unknown and nothing needed is
  // made.
  r.CustomOutlineName->release();
  r.CustomOutlineName = MRString::stringWithUTF8String("untitled").leak();
  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x2000, nullptr);
  EXPECT_FALSE(r.customOutlineMask);
  JXImage* shadow = r.outsideShadow[0].image;
  r.mask->release();
  r.mask = nullptr;
  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0, nullptr);
  EXPECT_FALSE(r.mask);
  EXPECT_EQ(r.outsideShadow[0].image, shadow);
}

TEST(JXUIBundle2Recalculation, MissingResourcesEndIt) {
  struct Case {
    const char* name;
    std::function<void(WidgetResolutionData&)> set;
    uint32_t mask;
    const char* log;
    std::function<void(const WidgetResolutionData&)> after;
  } cases[] = {
      {"neither outline file",
       [](auto& r) {
         r.WidgetType = 8;
         r.CustomOutlineName->release();
         r.CustomOutlineName = MRString::stringWithUTF8String("nothing").leak();
         r.figure[0].Enabled = 1;
       },
       0, "neither nothing.pdf nor nothing.bez can be opened\n",
       [](auto& r) {
         EXPECT_FALSE(r.mask);
         EXPECT_FALSE(r.figure[0].image);
       }},
      {"figure without its PDF",
       [](auto& r) {
         r.figure[1].Name->release();
         r.figure[1].Name = MRString::stringWithUTF8String("gone").leak();
       },
       0x3FFFFFFEu, "file gone.pdf can not be opened\n",
       [](auto& r) {
         EXPECT_TRUE(r.mask);
         EXPECT_TRUE(r.figure[0].image);
         EXPECT_FALSE(r.figure[2].image);
         EXPECT_EQ(lightImages(r.button.lights), 0);
       }},
      {"material without its picture",
       [](auto& r) {
         r.button.MaterialName = MRString::stringWithUTF8String("marble").leak();
         r.button.MaterialType = 1;
       },
       0, "file marble.png can not be opened\n", [](auto& r) { EXPECT_FALSE(r.button.materialImage); }},
      {"light without its picture",
       [](auto& r) {
         r.button.lights[1].ImageName->release();
         r.button.lights[1].ImageName = MRString::stringWithUTF8String("lamp").leak();
       },
       0x1C0, "file lamp.png can not be opened\n",
       [](auto& r) {
         EXPECT_EQ(lightImages(r.button.lights), 1);
         EXPECT_EQ(lightImages(r.inlay.lights), 0);
       }},
  };
  Fixture fx("missing");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRecord t(fx.b.get());
    fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
    c.set(*t.r);
    EXPECT_EQ(logged([&] { fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, c.mask, nullptr); }), c.log);
    c.after(*t.r);
  }
}

TEST(JXUIBundle2Recalculation, LightsAndMaterials) {
  Fixture fx("lights");
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  WidgetResolutionData& r = *t.r;
  // Lights without an image name are skipped, not looked up; counts are
  // kept within the sixteen lights.
  for (int k = 0; k < kWidgetLightCount; ++k) {
    r.inlay.lights[k].ImageName->release();
    r.inlay.lights[k].ImageName = nullptr;
  }
  r.button.LightCount = 1000;
  r.highlight.LightCount = -5;
  EXPECT_EQ(logged([&] { fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x1C0, nullptr); }), "");
  EXPECT_EQ(lightImages(r.button.lights), 16);
  EXPECT_EQ(lightImages(r.inlay.lights), 0);
  EXPECT_EQ(lightImages(r.highlight.lights), 0);

  // The material picture.
  r.button.MaterialName = MRString::stringWithUTF8String("wood").leak();
  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x200, nullptr);
  ASSERT_TRUE(r.button.materialImage);
  EXPECT_EQ(r.button.materialImage->extent().size.width, 2);
}

TEST(JXUIBundle2Recalculation, SharingFromTheFirstRecord) {
  Fixture fx("sharing");
  TempRecord first(fx.b.get()), t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, first.r);
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  gen2_test::Counted<JXImage> map(JXUIBundle2::colorWithRed_green_blue_alpha(1, 0, 0, 1));
  first.r->button.eMap = map.owned();
  const intptr_t held = map.others();
  fx.b->recalcPointersForResolutionData_mask_firstRes(first.r, 0x2000, nullptr);
  ASSERT_TRUE(first.r->customOutlineMask);

  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x2245, first.r);
  EXPECT_EQ(t.r->button.eMap, map.object.get());
  EXPECT_EQ(map.others(), held + 1);  // both records hold it
  EXPECT_EQ(t.r->customOutlineMask, first.r->customOutlineMask);
  EXPECT_EQ(lightImages(t.r->button.lights), 7);  // loaded, not shared

  // Bit 0 without a first record computes.
  TempRecord alone(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, alone.r);
  fx.b->recalcPointersForResolutionData_mask_firstRes(alone.r, 0xFFFFFFFFu, nullptr);
  EXPECT_TRUE(alone.r->customOutlineMask);
  EXPECT_NE(alone.r->customOutlineMask, first.r->customOutlineMask);
}

TEST(JXUIBundle2Recalculation, FigureRendering) {
  Fixture fx("figure_rendering");
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  WidgetResolutionData& r = *t.r;
  r.RoundRadius = 20;
  WidgetFigure& f = r.figure[0];
  f.Scale = 1;  // size 40: the square of 50 in a page of 100 becomes 20
  f.ColorRedB = 1, f.ColorGreenB = 0, f.ColorBlueB = 0;
  f.ColorRedW = 0, f.ColorGreenW = 0, f.ColorBlueW = 1;
  // In the drawing's units: 4 pixels astride the edge at x = 60.
  f.LineWidth = 10, f.LineOpacity = 1, f.OutlineLocation = 0;
  struct Case {
    int32_t render;
    const char* inside;
    const char* edge;  // on the square's right edge
  } cases[] = {
      {0, "0 0 0 255", "0 0 0 255"},  // the page as drawn
      {1, "255 0 0 255", "255 0 0 255"},  // recoloured from its black
      {2, "255 0 0 255", "0 0 255 255"},  // filled and outlined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.render);
    f.Render = c.render;
    fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x4000000, nullptr);
    ASSERT_TRUE(f.image);
    DXRect rect = JXUIBundle2::computeFigure_rectangle(0, &r);
    Pixels pixels(f.image, rect);
    EXPECT_EQ(pixels.rgba(50, 40), c.inside);
    EXPECT_EQ(pixels.rgba(59.5, 40), c.edge);
    EXPECT_EQ(pixels.rgba(63, 40), "0 0 0 0");
  }
}

// A PDF drawing stands as its page has it wherever it is drawn: as the
// page, as an outlined figure and as a custom outline. A triangle wide at
// the top and pointed at the bottom, on a media box away from the origin,
// at scale 1 and centred where the page's centre is: the drawing's own
// coordinates are the record's.
TEST(JXUIBundle2Recalculation, PDFDrawingsStandUpright) {
  Fixture fx("upright");
  ASSERT_TRUE(fx.folder.addPDF("triangle", {"10 35 m 50 35 l 30 5 l h f"}, pdf_test::Box{0, 0, 60, 40}));
  const Ref<MRString> path = MRString::stringWithUTF8String(fx.folder.resource("triangle.pdf").c_str());
  const DXRect page{{0, 0}, {60, 40}};
  const DXPoint centre{30, 20};
  Ref<JXImage> asPage = JXUIBundleBase::imageWithPDF(path.get(), 60, 0, centre, page, true, 0, 0, 0, 0, 0, 0);
  Ref<JXImage> outlined =
      fx.b->imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
          path.get(), 60, 0, centre, page, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, t.r);
  t.r->WidgetType = 8;
  t.r->CustomOutlineName->release();
  t.r->CustomOutlineName = MRString::stringWithUTF8String("triangle").leak();
  fx.b->recalcPointersForResolutionData_mask_firstRes(t.r, 0x2002, nullptr);
  ASSERT_TRUE(t.r->mask);
  struct Case {
    const char* name;
    JXImage* image;
    std::string inside, outside;
  } cases[] = {
      {"page", asPage.get(), "0 0 0 255", "0 0 0 0"},
      {"outlined figure", outlined.get(), "0 0 0 255", "0 0 0 0"},
      {"custom outline", t.r->mask, "0 0 0 255", "255 255 255 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.image);
    Pixels pixels(c.image, page);
    // Near the top the triangle is wide, near the bottom narrow.
    EXPECT_EQ(pixels.rgba(45, 32), c.inside);
    EXPECT_EQ(pixels.rgba(30, 8), c.inside);
    EXPECT_EQ(pixels.rgba(45, 8), c.outside);
    EXPECT_EQ(pixels.rgba(30, 38), c.outside);
  }
  EXPECT_EQ(JXUIBundle2::widgetRectangleForResolutionData(t.r).origin.y, 5);
}

TEST(JXUIBundle2Recalculation, OutsideShadowIsScaledAndMoved) {
  Fixture fx("shadow");
  TempRecord t(fx.b.get());
  fx.b->initializeWidgetStructureAtX_y_forResolutionData(100, 200, t.r);
  WidgetOutsideShadow& s = t.r->outsideShadow[2];
  t.r->RoundRadius = 10;
  s.XScale = 2, s.YScale = 1, s.Offset = 3, s.Angle = 0;
  fx.b->recalcOutsideShadow_forResolutionData(2, t.r);
  ASSERT_TRUE(s.image);
  DXRect extent = s.image->extent();
  EXPECT_EQ(extent.origin.x, 83);
  EXPECT_EQ(extent.origin.y, 190);
  EXPECT_EQ(extent.size.width, 40);
  EXPECT_EQ(extent.size.height, 20);
  Pixels pixels(s.image, extent);
  EXPECT_EQ(pixels.rgba(103, 200), "0 0 0 255");
  EXPECT_EQ(pixels.rgba(121.5, 200), "0 0 0 255");
  EXPECT_EQ(pixels.rgba(84, 209.5), "255 255 255 255");
}

TEST(JXUIBundle2Recalculation, EntryPointsByLevel) {
  Ref<RecordingBundle> b = MRMake<RecordingBundle>();
  b->initialize(gen2_test::kPPIs);
  b->calls.clear();
  void* level0 = b->resolution(0);
  void* level3 = b->resolution(3);
  struct Case {
    const char* name;
    std::function<void()> call;
    void* record;
    uint32_t mask;
    void* first;
  } cases[] = {
      {"mask", [&] { b->recalcMaskForResolution(3); }, level3, 0x3FC002, nullptr},
      {"outside shadow", [&] { b->recalcOutsideShadow_forResolution(2, 3); }, level3, 0x10000, nullptr},
      {"inside shadow", [&] { b->recalcInsideShadow_forResolution(3, 3); }, level3, 0x200000, nullptr},
      {"outline", [&] { b->recalcOutline_forResolution(1, 3); }, level3, 0x800000, nullptr},
      {"figure", [&] { b->recalcFigure_forResolution(3, 3); }, level3, 0x20000000, nullptr},
      {"button map, level 3", [&] { b->recalcSection_eMapForResolution(2, 3); }, level3, 0x245, level0},
      {"button map, level 0", [&] { b->recalcSection_eMapForResolution(2, 0); }, level0, 0x244, nullptr},
      {"inlay map", [&] { b->recalcSection_eMapForResolution(0, 3); }, level3, 0x89, level0},
      {"highlight map", [&] { b->recalcSection_eMapForResolution(7, 0); }, level0, 0x110, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b->calls.clear();
    c.call();
    ASSERT_EQ(b->calls.size(), 1u);
    EXPECT_EQ(b->calls[0].record, c.record);
    EXPECT_EQ(b->calls[0].mask, c.mask);
    EXPECT_EQ(b->calls[0].first, c.first);
  }
  b->calls.clear();
  b->recalcSection_eMapForResolution(4, 0);
  b->recalcOutline_forResolution(4, 0);
  b->recalcFigure_forResolution(-1, 0);
  b->recalcSection_eMapForResolution(2, 5);
  EXPECT_TRUE(b->calls.empty());
}

TEST(JXUIBundle2Recalculation, MaskEntryPointLeavesOutlineLayers) {
  Fixture fx("mask_entry");
  fx.b->initializeRecipe(DXPoint{50, 40});
  WidgetResolutionData* r = fx.b->record(2);
  JXImage* mask = r->mask;
  JXImage* shadow = r->insideShadow[3].image;
  JXImage* outline = r->outline[0].image;
  ASSERT_TRUE(mask && shadow && outline);
  fx.b->recalcMaskForResolution(2);
  EXPECT_NE(r->mask, mask);
  EXPECT_NE(r->insideShadow[3].image, shadow);
  EXPECT_EQ(r->outline[0].image, outline);
}

}  // namespace
