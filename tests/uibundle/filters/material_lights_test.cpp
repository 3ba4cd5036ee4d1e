// The material light generators: the ball numbers, the picture plane's
// frame, the kernels and options they apply, the region methods, and the
// light's peak where its position points.

#include <cmath>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/material_lights.h"

namespace {

using namespace generator_test;

// Reads the recorded application instead of pixels, so each kernel argument can be checked by its
// index.
TEST(JXMaterialMapLightGenerator, BallNumbersAndTheOpaqueColour) {
  Ref<JXVector> centre = vec(50, 50), position = vec(0, 0, 1);
  Ref<MRNumber> radius = num(50), power = num(1), brightness = num(0.8);
  Ref<JXColor> c = colour(0.2, 0.4, 0.6, 0.5);
  Ref<JXFilter> f = make("JXMaterialMapLightGenerator",
                         {{"inputBallCenter", centre.get()}, {"inputBallRadius", radius.get()},
                          {"inputLightPosition", position.get()}, {"inputLightPower", power.get()},
                          {"inputLightBrightness", brightness.get()}, {"inputLightColor", c.get()}});
  Output out = read(f.get());
  // last() takes the back of the list, which must not be empty, so the count is asserted first.
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "lightGenerator");
  // The scale is 1 / radius, here 1 / 50 = 0.02, and the offset below is -centre / radius = -50 /
  // 50 = -1. Applied as x * 0.02 - 1 they take 50 to 0 and 100 to 1, so the ball spans -1 to 1.
  EXPECT_DOUBLE_EQ(vector(a, 0)->X(), 0.02);
  EXPECT_DOUBLE_EQ(vector(a, 0)->Y(), 0.02);
  EXPECT_EQ(vector(a, 1)->X(), -1);
  EXPECT_EQ(vector(a, 1)->Y(), -1);
  // Comparing pointers shows that position, power and brightness are handed on as the very objects
  // that were set, not as rebuilt copies.
  EXPECT_EQ(a.arguments[2].get(), position.get());
  EXPECT_EQ(a.arguments[3].get(), power.get());
  EXPECT_EQ(a.arguments[5].get(), brightness.get());
  JXVector* L = vector(a, 4);
  ASSERT_NE(L, nullptr);
  // The colour goes in without its alpha of 0.5: red stays 0.2, not 0.1 as it would if
  // premultiplied, and the fourth number is 1.
  EXPECT_NEAR(L->X(), 0.2, 1e-9);
  EXPECT_NEAR(L->Y(), 0.4, 1e-9);
  EXPECT_NEAR(L->Z(), 0.6, 1e-9);
  EXPECT_EQ(L->W(), 1.0);
  EXPECT_EQ(a.options ? a.options->objectForKey(S("definition").get()) : nullptr, nullptr);
}

// With P = (0, 0, 1) the expected vectors follow from r = up x P, made unit length, and a = P x r.
// For up = (0, 1, 0) that gives r = (1, 0, 0) and a = (0, 1, 0). The angle then turns a and b
// within the plane but leaves r alone: at a quarter turn b becomes the old a, and a becomes -r.
// The up vector of length 2 shows that its length has no effect.
TEST(JXMaterialMapImageLightGenerator, FrameOfThePicturePlane) {
  struct Case {
    float up[3], angle;
    float r[3], a[3], b[3];
  };
  const Case cases[] = {
      {{0, 1, 0}, 0, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      {{0, 0, 0}, 0, {0, -1, 0}, {1, 0, 0}, {0, -1, 0}},  // up never set: (1, 0, 0) instead
      {{0, 2, 0}, static_cast<float>(M_PI / 2), {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
  };
  const float position[3] = {0, 0, 1};
  for (const Case& c : cases) {
    const material_lights::PlaneFrame f = material_lights::planeFrame(position, c.up, c.angle);
    for (int i = 0; i < 3; i++) {
      // The tolerance leaves room for the quarter turn, as the cosine of the float nearest to pi /
      // 2 is about -4e-8, not 0.
      EXPECT_NEAR(f.r[i], c.r[i], 1e-7) << i;
      EXPECT_NEAR(f.a[i], c.a[i], 1e-7) << i;
      EXPECT_NEAR(f.b[i], c.b[i], 1e-7) << i;
    }
    // q holds the plane's equation. With 1 and -1 it reads z - 1 = 0, which the position (0, 0, 1)
    // satisfies.
    EXPECT_EQ(f.q[2], 1);
    EXPECT_EQ(f.q[3], -1);
  }
}

TEST(JXMaterialMapImageLightGenerator, KernelByTheMaskFlag) {
  Picture pic = picture(16, 8, [](double, double) { return Pixel{1, 1, 1, 1}; });
  Ref<JXVector> position = vec(0, 0, 1), up = vec(0, 1, 0), light = vec(0, 1, 1);
  Ref<MRNumber> one = num(1), power = num(2), yes = MRNumber::numberWithBool(true);
  Ref<JXColor> c = colour(1, 1, 1);
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    // The ball's centre and radius stay unset here, and the application must still be made.
    Ref<JXFilter> f = make("JXMaterialMapImageLightGenerator",
                           {{"inputReflectedImage", pic.image.get()}, {"inputImagePosition", position.get()},
                            {"inputUpVector", up.get()}, {"inputScale", one.get()}, {"inputBrightness", one.get()},
                            {"inputColor", c.get()}, {"inputLightPosition", light.get()}, {"inputLightPower", power.get()}});
    // The first pass leaves inputMasked unset instead of setting it to false, so an unset flag
    // must choose the unmasked kernel.
    if (masked) f->setValue_forKey(yes.get(), S("inputMasked").get());
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, masked ? "maskedImageLightGenerator" : "imageLightGenerator");
    EXPECT_EQ(a.arguments.size(), masked ? 13u : 11u);
    EXPECT_STREQ(a.regionSelector.name(), "imageROI:forRect:userInfo:");
    // The user info is the same object as the first kernel argument, which lets the region method
    // find the picture's extent without reading the filter's inputs.
    EXPECT_EQ(option(a, "user_info"), a.arguments[0].get());
    // B and A of the default frame, Q = (0, 0, 1, −1), and the zero vector.
    EXPECT_EQ(vector(a, 4)->X(), 1);
    EXPECT_EQ(vector(a, 5)->Y(), 1);
    EXPECT_EQ(vector(a, 3)->W(), -1);
    // The two kernels order their arguments differently, so the zero vector sits at index 8 of 13
    // when masked and at 9 of 11 otherwise.
    JXVector* zero = vector(a, masked ? 8 : 9);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->X(), 0);
    EXPECT_EQ(zero->Y(), 0);
    // The unmasked list ends with the colour, the masked one with the number given for both
    // inputScale and inputBrightness. The cast gives the two branches of the conditional a common
    // pointer type.
    EXPECT_EQ(a.arguments.back().get(), masked ? static_cast<MRObject*>(one.get()) : c.get());
    // The region: the whole picture, whatever is asked.
    auto* g = static_cast<JXMaterialMapImageLightGenerator*>(f.get());
    // A reflection off the ball can land anywhere in the picture, so even a request for one pixel
    // needs all 16 by 8 of it.
    expectRect(g->imageROI(0, DXRectMake(3, 3, 1, 1), option(a, "user_info")), 0, 0, 16, 8);
  }
}

TEST(JXMaterialMapReflectionMapLightGenerator, SizeInTheUserInfoAndTheRegion) {
  Picture pic = picture(8, 4, [](double, double) { return Pixel{1, 1, 1, 1}; });
  // The size differs on purpose from the picture's 8 by 4, so a region taken from the image
  // instead of these inputs would fail.
  Ref<MRNumber> one = num(1), w = num(256), h = num(128);
  Ref<JXColor> c = colour(1, 1, 1);
  Ref<JXFilter> f = make("JXMaterialMapReflectionMapLightGenerator",
                         {{"inputReflectedImage", pic.image.get()}, {"inputBrightness", one.get()}, {"inputColor", c.get()},
                          {"inputReflectedImageWidth", w.get()}, {"inputReflectedImageHeight", h.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "reflectionMapLightGenerator");
  EXPECT_STREQ(a.regionSelector.name(), "reflROI:forRect:userInfo:");
  EXPECT_EQ(vector(a, 4)->X(), 256);
  EXPECT_EQ(vector(a, 4)->Y(), 128);
  auto* g = static_cast<JXMaterialMapReflectionMapLightGenerator*>(f.get());
  // Neither the sampler index nor the asked rectangle, even one far outside the map, may change
  // the region.
  for (int32_t index : {0, 1, 5})
    for (DXRect r : {DXRectMake(0, 0, 1, 1), DXRectMake(-500, 70, 3, 9)})
      expectRect(g->reflROI(index, r, option(a, "user_info")), 0, 0, 256, 128);
  // An unset height still gives a two-number user info (before, the array
  // came out short and the region callback read past its end).
  Ref<JXFilter> unset = make("JXMaterialMapReflectionMapLightGenerator",
                             {{"inputReflectedImage", pic.image.get()}, {"inputBrightness", one.get()},
                              {"inputColor", c.get()}, {"inputReflectedImageWidth", w.get()}});
  Output u = read(unset.get());
  auto* info = dynamic_cast<MRArray*>(option(u.last(), "user_info"));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->count(), 2u);
  // The unset height counts as 0. g is the first filter, whose own height is 128, so the answer of
  // 0 also shows that the size comes from the user info passed in and not from the filter.
  expectRect(g->reflROI(0, DXRectMake(0, 0, 1, 1), info), 0, 0, 256, 0);
}

// The brightest pixel of a rendered light.
struct Peak {
  // The rows count from the bottom, as in Render::at, so they can be compared with working-space y
  // directly. The starting value of -1 lies below any rendered one, so even a black render gives a
  // pixel.
  int col = 0, row = 0;
  double value = -1;
};
Peak peakOf(const Render& r) {
  Peak p;
  // Only the red channel is compared, which is enough for a white light. On a tie the first pixel
  // met wins, the lowest row and then the leftmost column.
  for (int row = 0; row < r.height; row++)
    for (int col = 0; col < r.width; col++)
      if (r.at(col, row)[0] > p.value) p = Peak{col, row, r.at(col, row)[0]};
  return p;
}

TEST(JXMaterialMapLightGeneratorPixels, ThePeakLiesTowardsTheLightsPosition) {
  Ref<JXVector> centre = vec(32, 32);
  Ref<MRNumber> radius = num(30), power = num(3), brightness = num(1);
  Ref<JXColor> white = colour(1, 1, 1);
  struct Case {
    double x, y, z;
  };
  for (const Case c : {Case{0, 0, 1}, Case{0.5, 0, 1}, Case{-0.4, 0.6, 0.7}}) {
    SCOPED_TRACE(c.x);
    Ref<JXVector> position = vec(c.x, c.y, c.z);
    Ref<JXFilter> f = make("JXMaterialMapLightGenerator",
                           {{"inputBallCenter", centre.get()}, {"inputBallRadius", radius.get()},
                            {"inputLightPosition", position.get()}, {"inputLightPower", power.get()},
                            {"inputLightBrightness", brightness.get()}, {"inputLightColor", white.get()}});
    Render r = render(read(f.get()).image(), 64, 64);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    const Peak p = peakOf(r);
    // Only the direction of the position matters, so it is brought to unit length. For (0.5, 0, 1)
    // the length is about 1.118 and the peak is expected at x = 32 + 30 * 0.447 = 45.4, y = 32.
    const double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(p.col + 0.5, 32 + 30 * c.x / l, 1.5);
    EXPECT_NEAR(p.row + 0.5, 32 + 30 * c.y / l, 1.5);
    EXPECT_NEAR(p.value, 1, 0.02);
  }
  // Power 0 floods the whole plane with the colour.
  Ref<MRNumber> zero = num(0);
  Ref<JXVector> position = vec(0.3, 0.3, 1);
  Ref<JXFilter> flood = make("JXMaterialMapLightGenerator",
                             {{"inputBallCenter", centre.get()}, {"inputBallRadius", radius.get()},
                              {"inputLightPosition", position.get()}, {"inputLightPower", zero.get()},
                              {"inputLightBrightness", brightness.get()}, {"inputLightColor", white.get()}});
  // The error is in levels of 255, so this allows half a level, and an empty render fails with
  // 255. The area reaches beyond the ball: (0.5, 0.5) is about 44.5 from its centre, and the
  // radius is 30.
  EXPECT_LE(worstError(render(read(flood.get()).image(), 16, 16), [](double, double) { return Pixel{1, 1, 1, 1}; }),
            0.5);
}

TEST(JXMaterialMapImageLightGeneratorPixels, TheBallsCentreShowsThePicturesCentre) {
  // With the default plane the ray from the ball's centre returns to the
  // viewer and meets the plane at P: the picture's centre. The plane
  // touches the ball there (the ray's length to it is 0, or -0 where the
  // square root of 1 comes out exact), so the touching point counts as in
  // front of the ball. The masked form, lit from straight ahead, shows it
  // as brightly.
  Picture pic = picture(20, 20, [](double x, double y) {
    // A green disc on red tells the picture's centre from the rest of it: a ray that strayed more
    // than two pixels would bring back red.
    return std::hypot(x - 10, y - 10) < 2 ? Pixel{0, 1, 0, 1} : Pixel{1, 0, 0, 1};
  });
  // The ball's centre is 16.5 because that is the centre of pixel 16, so the pixel read below lies
  // exactly on the ball's axis.
  Ref<JXVector> centre = vec(16.5, 16.5), position = vec(0, 0, 1), up = vec(0, 1, 0), light = vec(0, 0, 1);
  Ref<MRNumber> radius = num(15), scale = num(0.05), brightness = num(0.5), power = num(2),
                yes = MRNumber::numberWithBool(true);
  Ref<JXColor> c = colour(1, 1, 1);
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    Ref<JXFilter> f = make("JXMaterialMapImageLightGenerator",
                           {{"inputReflectedImage", pic.image.get()}, {"inputBallCenter", centre.get()},
                            {"inputBallRadius", radius.get()}, {"inputImagePosition", position.get()},
                            {"inputUpVector", up.get()}, {"inputScale", scale.get()},
                            {"inputBrightness", brightness.get()}, {"inputColor", c.get()},
                            {"inputLightPosition", light.get()}, {"inputLightPower", power.get()}});
    if (masked) f->setValue_forKey(yes.get(), S("inputMasked").get());
    Render r = render(read(f.get()).image(), 32, 32);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    // The brightness of 0.5 halves the green of 1, and the alpha with it. The masked pass expects
    // the same numbers, because the light there points along the ball's normal and dims nothing.
    EXPECT_NEAR(r.at(16, 16)[1], 0.5, 0.01);
    EXPECT_NEAR(r.at(16, 16)[0], 0, 0.01);
    EXPECT_NEAR(r.at(16, 16)[3], 0.5, 0.01);
    // The centre of this pixel is about 22.6 from the ball's centre, well past the radius of 15.
    EXPECT_NEAR(r.at(0, 0)[3], 0, 1e-6);  // outside the ball
  }
}

}  // namespace
