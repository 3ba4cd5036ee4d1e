/*
 * Checks the menu bar filters: which background and which logo the menu generator picks, whether
 * the logo is scaled, and which part of each input the kernels read. menu() builds a generator
 * with neutral parameters so that one input at a time decides the result, and barLevel() reduces
 * its output to a single red level. The background test steers the choice through a process-wide
 * environment variable, so its steps depend on their order. The logo test looks instead at the
 * recorded chain of filter and kernel applications.
 */
#include "filters/generators/jx_menu_bar_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

Ref<JXVector> v4(double x, double y, double z, double w) { return JXVector::vectorWithX(x, y, z, w); }

// A menu over the bar (0, 20, *, 22) with the logo at (4, 20): the bar is
// the average colour alone (ramp 1, no white, no tint).
Ref<JXFilter> menu(JXImage* image, double logoHeight) {
  // The logo rectangle is a square of logoHeight, the one measure the callers vary. The image may
  // be null, which is how the case without a background is set up. The white, shine and black
  // parameters are zero and the tint is transparent, so that they do not disturb the level being
  // measured.
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXMenuGenerator").get());
  Ref<JXVector> zero = v4(0, 0, 0, 0), ramp = v4(1, 0, 0, 0), bar = v4(0, 20, 640, 22);
  Ref<JXVector> logo = v4(4, 20, logoHeight, logoHeight), shadow = v4(0, -1, 1, 0.5);
  Ref<MRNumber> none = number(0), radius = number(2);
  Ref<JXColor> tint = JXColor::colorWithRed(0, 0, 0, 0);
  const std::pair<const char*, MRObject*> inputs[] = {
      {"inputImage", image},
      {"inputBarExtent", bar.get()},
      {"inputBarWhiteParams", zero.get()},
      {"inputBarRampParams", ramp.get()},
      {"inputBarTopLine", none.get()},
      {"inputBarRadius", radius.get()},
      {"inputBarColor", tint.get()},
      {"inputDuzideExtent", logo.get()},
      {"inputDuzideBlackParams", zero.get()},
      {"inputDuzideRampParams", ramp.get()},
      {"inputDuzideShineGeometry", zero.get()},
      {"inputDuzideShineParams", zero.get()},
      {"inputDuzideShadowParams", shadow.get()},
      {"inputDuzideBevel", none.get()},
      {"inputDuzideRadius", radius.get()},
  };
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  return f;
}

// The bar's red level at a pixel right of the logo.
int barLevel(JXFilter* f) {
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  if (image == nullptr) return -1;
  std::vector<uint8_t> r = filter_test::render(image, 200, 60);
  // Row 30 from the bottom lies within the bar, which spans 20 ... 42, and column 150 is far right
  // of the logo. Rows are stored top first: row 29, column 150 is byte (29 * 200 + 150) * 4 =
  // 23800, the red component.
  return r[(size_t(60 - 1 - 30) * 200 + 150) * 4];
}

}  // namespace

// The background: the image; a grey of 0.5 without one; the variable's
// level, even over an image; black for a variable that is no number.
TEST(JXMenuBarFiltersPixels, BackgroundChoices) {
  MRAutoreleasePool pool;
  Ref<JXColor> orange = JXColor::colorWithRed(1, 0.5, 0, 1);
  // Orange has red 1, which tells it apart from the 0.5 grey and the 0.2 set below. The crop gives
  // the colour a finite extent that still covers the bar.
  Ref<JXImage> image = JXImage::imageWithColor(orange.get())->imageByCroppingToRect(DXRectMake(0, 0, 640, 80));
  // The variable may be inherited from the shell that runs the tests, and would then override the
  // image in the first two checks.
  unsetenv("JX_NO_BACKGROUND_IMAGE");
  EXPECT_NEAR(barLevel(menu(image.get(), 22).get()), 255, 2);
  EXPECT_NEAR(barLevel(menu(nullptr, 22).get()), 128, 2);
  // 0.2 * 255 = 51, although the image alone gives 255. A new menu is built after every change,
  // and the results hold only if the variable is read again each time and not kept from the first.
  setenv("JX_NO_BACKGROUND_IMAGE", "0.2", 1);
  EXPECT_NEAR(barLevel(menu(image.get(), 22).get()), 51, 2);
  setenv("JX_NO_BACKGROUND_IMAGE", "grey", 1);
  EXPECT_NEAR(barLevel(menu(image.get(), 22).get()), 0, 2);
  // Removed again because the variable would otherwise reach later tests in the same process. The
  // checks above are EXPECTs, so a failing one does not skip this line.
  unsetenv("JX_NO_BACKGROUND_IMAGE");
}

// Logo height 22 keeps the small logo unscaled; 23 scales the large one by
// 23/88; a given logo of the height is used as it is.
TEST(JXMenuBarFilters, LogoChoiceAndScale) {
  MRAutoreleasePool pool;
  // These comparisons are on pointers: the choice must return the shared built-in object itself,
  // not an equal image.
  EXPECT_EQ(JXMenuLogoFor(nullptr, 22), JXMenuBuiltinLogo(false));
  EXPECT_EQ(JXMenuLogoFor(nullptr, 23), JXMenuBuiltinLogo(true));
  // NaN compares unequal to everything, 22 included, and has to end at the large logo.
  EXPECT_EQ(JXMenuLogoFor(nullptr, NAN), JXMenuBuiltinLogo(true));
  expectRect(JXMenuBuiltinLogo(false)->extent(), 0, 0, 32, 22);
  expectRect(JXMenuBuiltinLogo(true)->extent(), 0, 0, 96, 88);
  EXPECT_EQ(JXMenuBuiltinLogo(true), JXMenuBuiltinLogo(true));  // made once
  // A given logo of 44 by 44 has neither built-in height, so an unscaled result shows that its own
  // height was compared.
  filter_test::Pattern p = filter_test::pattern(44, 44, false);
  struct Case {
    double height;
    JXImage* given;
    double scale;  // 0: no scaling
  } cases[] = {{22, nullptr, 0}, {23, nullptr, 23.0 / 88}, {44, p.image.get(), 0}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = menu(nullptr, c.height);
    if (c.given) f->setValue_forKey(c.given, S("inputDuzideImage").get());
    Output out = read(f.get());
    ASSERT_NE(out.image(), nullptr);
    double scale = 0;
    bool bar = false, logo = false;
    // Walks the whole chain of applications. The scale stays 0 when no Lanczos filter occurs,
    // which is what the unscaled rows expect; for height 23 it is 23 / 88, about 0.261.
    // Applications may carry no filter, hence the empty class name.
    for (const JXFilterApplication& a : out.applications) {
      const std::string cls = a.filter ? a.filter->isa()->name() : "";
      // The recorded filter is const while valueForKey is not, so the const is cast away just to
      // read the scale.
      if (cls == "JXLanczosScaleTransform")
        scale = const_cast<JXFilter*>(a.filter)->valueForKey(S("inputScale").get()).get()
                    ? dynamic_cast<MRNumber*>(const_cast<JXFilter*>(a.filter)->valueForKey(S("inputScale").get()).get())
                          ->doubleValue()
                    : 0;
      bar = bar || a.kernelName == "menuBar";
      logo = logo || a.kernelName == "menuDuzide";
    }
    EXPECT_NEAR(scale, c.scale, 1e-6) << c.height;
    EXPECT_TRUE(bar && logo) << c.height;
  }
}

// The average sampler's region is the one pixel, the others' the
// destination.
TEST(JXMenuBarFilters, AverageRegionIsOnePixel) {
  MRAutoreleasePool pool;
  for (const char* name : {"JXMenuBarBlendMode", "JXMenuBarGenerator", "JXMenuDuzideGenerator"}) {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    ASSERT_TRUE(f) << name;
    // The destination starts at (30, 40) and so does not contain the pixel at (0, 0). Handing it
    // on for the average sampler would ask for an area without that pixel.
    const DXRect d = DXRectMake(30, 40, 50, 60);
    DXRect one, same;
    // regionOf is called through the concrete class, so the three types are tried in turn and the
    // one that matches fills both rectangles. Sampler 1 is the average, sampler 0 the input read
    // at the destination itself.
    if (auto* g = dynamic_cast<JXMenuBarBlendMode*>(f.get())) one = g->regionOf(1, d, nullptr), same = g->regionOf(0, d, nullptr);
    if (auto* g = dynamic_cast<JXMenuBarGenerator*>(f.get())) one = g->regionOf(1, d, nullptr), same = g->regionOf(0, d, nullptr);
    if (auto* g = dynamic_cast<JXMenuDuzideGenerator*>(f.get())) one = g->regionOf(1, d, nullptr), same = g->regionOf(0, d, nullptr);
    expectRect(one, 0, 0, 1, 1, name);
    expectRect(same, 30, 40, 50, 60, name);
  }
}


