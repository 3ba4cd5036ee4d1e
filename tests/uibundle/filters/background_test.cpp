// The background filter: the type read as an integer, the kernels and
// numbers of each style, the texture steps, and what it draws.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"

namespace {

using namespace generator_test;

Output background(double type, JXImage* texture, double width = 100) {
  Ref<MRNumber> t = num(type), w = num(width);
  Ref<JXFilter> f = make("JXBackground", {{"inputBackgroundType", t.get()}, {"inputPaperWidth", w.get()}});
  if (texture) f->setValue_forKey(texture, S("inputMetalTexture").get());
  return read(f.get());
}

TEST(JXBackground, KernelsByType) {
  Picture texture = picture(256, 256, [](double x, double y) {
    const double g = 0.5 + 0.25 * std::sin(x * 0.3) * std::cos(y * 0.2);
    return Pixel{g, g, g, 1};
  });
  struct Case {
    double type;
    std::vector<std::string> kernels;
  };
  const Case cases[] = {
      {0, {"metalGradient", "affineTransformTexture", "metalHighpass"}},
      {1, {"paper"}},
      {2, {"paper"}},
      {3, {"makeWhite"}},
      {4, {"makeGray"}},
      {5.9, {"metalFlatColor", "affineTransformTexture", "metalHighpass"}},
      {6, {"metalFlatColor", "affineTransformTexture", "metalHighpass"}},
      {7, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Output out = background(c.type, texture.image.get());
    EXPECT_EQ(out.kernels(), c.kernels);
    EXPECT_EQ(out.image() != nullptr, !c.kernels.empty());
  }
  Output five = background(5.9, texture.image.get());
  ASSERT_EQ(five.applications.size(), 3u);
  EXPECT_NEAR(dynamic_cast<JXColor*>(five.applications[0].arguments[0].get())->red(), 0.662745, 1e-9);
  const JXFilterApplication& repeat = five.applications[1];
  EXPECT_EQ(vector(repeat, 2)->X(), 1.0 / 255);
  EXPECT_EQ(vector(repeat, 2)->Y(), 0);
  EXPECT_EQ(vector(repeat, 3)->X(), 0);
  EXPECT_EQ(vector(repeat, 3)->Y(), 1.0 / 255);
  EXPECT_EQ(vector(repeat, 4)->X(), 255);
  const JXFilterApplication& highpass = five.applications[2];
  EXPECT_FLOAT_EQ(static_cast<float>(number(highpass, 2)), 0.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(number(highpass, 3)), 0.05f);
  EXPECT_NE(option(highpass, "definition"), nullptr);
  Output zero = background(0, texture.image.get(), 120.5);
  EXPECT_EQ(vector(zero.applications[0], 1)->X(), 120.5);
}

TEST(JXBackground, TheTextureMattersOnlyToTheMetalStyles) {
  // Before, a metal style without a texture raised out of outputImage.
  for (double type : {0.0, 5.0, 6.0}) EXPECT_EQ(background(type, nullptr).object.get(), nullptr) << type;
  for (double type : {1.0, 2.0, 3.0, 4.0}) EXPECT_NE(background(type, nullptr).image(), nullptr) << type;
}

TEST(JXBackgroundPixels, StylesAndTheRepeatedTexture) {
  // A 9 × 9 texture repeats every 8 units; the flat light metal is its grey
  // with the texture's brightness about mid grey by 0.25 laid over it.
  Picture texture = picture(9, 9, [](double x, double) {
    const double g = x < 4 ? 0.3 : 0.7;
    return Pixel{g, g, g, 1};
  });
  Render metal = render(background(6, texture.image.get()).image(), 24, 4);
  ASSERT_FALSE(metal.empty());
  EXPECT_TRUE(clean(metal));
  for (int col = 0; col < 8; col++) EXPECT_NEAR(metal.at(col, 0)[0], metal.at(col + 8, 0)[0], 1e-5) << col;
  EXPECT_NEAR(metal.at(0, 0)[0], 0.866667 + (0.3 - 0.5) * 0.25, 2.0 / 255);
  // The gradient runs from one grey to the other across the width.
  Render gradient = render(background(0, texture.image.get(), 24).image(), 24, 2);
  ASSERT_FALSE(gradient.empty());
  // Columns 1 and 17 share the texture; the base rises by 16/24 of the
  // step between the greys.
  EXPECT_NEAR(gradient.at(17, 0)[0] - gradient.at(1, 0)[0], (0.866667 - 0.662745) * 16 / 24, 2.0 / 255);
  Render white = render(background(3, nullptr).image(), 4, 4), paper = render(background(1, nullptr).image(), 16, 16);
  EXPECT_NEAR(white.at(2, 2)[0], 1, 1e-6);
  ASSERT_FALSE(paper.empty());
  for (float v : paper.values) EXPECT_TRUE(v >= 236.0f / 256 - 1e-4f && v <= 1.0f);
}

}  // namespace
