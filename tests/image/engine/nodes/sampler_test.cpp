/*
 * Makes samplers over buffer images and checks how options become fields, then which shapes, names
 * and extents follow from those fields. A sampler pairs an image with a matrix, a wrap mode, a
 * filter mode and a result format; bad options are dropped in favour of defaults instead of
 * failing the call. The matrix and the wrap mode together decide the domain. The last test writes
 * the fields directly to reach values that the options do not offer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/format.h"
#include "image/engine/nodes/sampler.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

TEST(Sampler, Defaults) {
  Held<fe_image_struct> image(buffer_image(10, 10));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  EXPECT_EQ(sampler->wrap_mode, FE_WRAP_BLACK);
  EXPECT_EQ(sampler->filter_mode, FE_FILTER_POINT);
  // The default format is copied from the image. The flags stay 0, so it can still be told apart
  // from a format that was asked for.
  EXPECT_EQ(sampler->result_format, fe_image_get_format(image.get()));
  EXPECT_EQ(sampler->flags, 0);
  EXPECT_TRUE(DXAffineTransformIsIdentity(sampler->matrix));
}

TEST(Sampler, Options) {
  Held<fe_image_struct> image(buffer_image(10, 10));
  Options options;
  // The six numbers are a, b, c, d, tx and ty, so this scales by 2 and moves by (5, 6).
  options.add("affine_matrix", numbers({2, 0, 0, 2, 5, 6}))
      .add("filter_mode", text("linear"))
      .add("wrap_mode", text("periodic"))
      .add("result_format", number(FE_FORMAT_RGBA_F))
      .add("color_space", text("none"));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), options.get()));
  EXPECT_DOUBLE_EQ(sampler->matrix.a, 2);
  EXPECT_DOUBLE_EQ(sampler->matrix.ty, 6);
  EXPECT_EQ(sampler->filter_mode, FE_FILTER_LINEAR);
  EXPECT_EQ(sampler->wrap_mode, FE_WRAP_PERIODIC);
  EXPECT_EQ(sampler->result_format, FE_FORMAT_RGBA_F);
  EXPECT_TRUE(sampler->flags & FE_SAMPLER_RESULT_FORMAT_GIVEN);
  EXPECT_TRUE(sampler->flags & FE_SAMPLER_NO_COLOR_SPACE);
  // Unknown names, wrong arrays and inexact formats leave the defaults.
  Options wrong;
  // Two numbers cannot fill a matrix of six, "cubic" is not a known filter, and 2.5 is not a whole
  // format number. The sampler is still made.
  wrong.add("affine_matrix", numbers({1, 2})).add("filter_mode", text("cubic")).add("result_format", number(2.5));
  Held<fe_sampler_struct> plain(fe_sampler_new(image.get(), wrong.get()));
  EXPECT_TRUE(DXAffineTransformIsIdentity(plain->matrix));
  EXPECT_EQ(plain->filter_mode, FE_FILTER_POINT);
  EXPECT_FALSE(plain->flags & FE_SAMPLER_RESULT_FORMAT_GIVEN);
}

TEST(Sampler, Shapes) {
  Held<fe_image_struct> image(buffer_image(100, 100, true));
  Options clamp;
  clamp.add("wrap_mode", text("clamp"));
  Held<fe_sampler_struct> clamped(fe_sampler_new(image.get(), clamp.get()));
  fe_shape shape;
  fe_sampler_get_shape(clamped.get(), 0, &shape);
  EXPECT_EQ(shape.region, nullptr);
  // Clamping repeats the edge pixels outwards without end, so the domain is infinite although the
  // image is 100 × 100.
  EXPECT_TRUE(DXRectIsInfinite(shape.rect));

  Options moved;
  moved.add("affine_matrix", numbers({1, 0, 0, 1, 10, 20}));
  Held<fe_sampler_struct> black(fe_sampler_new(image.get(), moved.get()));
  fe_sampler_get_shape(black.get(), 0, &shape);
  ASSERT_NE(shape.region, nullptr);
  // With the default black wrap the domain is just the image, moved from (0, 0) to (10, 20).
  expect_rect(bounds(shape.region), 10, 20, 100, 100);
  DXSRegionRef first = shape.region;
  fe_sampler_get_shape(black.get(), 0, &shape);
  EXPECT_EQ(shape.region, first);  // computed once, then borrowed
  fe_sampler_get_shape(black.get(), 1, &shape);
  ASSERT_NE(shape.region, nullptr);
  // A whole-pixel move blurs no edge, so the opaque area equals the domain.
  expect_rect(bounds(shape.region), 10, 20, 100, 100);

  Options turned;
  double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
  turned.add("affine_matrix", numbers({c, s, -s, c, 0, 0}));
  Held<fe_sampler_struct> rotated(fe_sampler_new(image.get(), turned.get()));
  fe_sampler_get_shape(rotated.get(), 1, &shape);
  ASSERT_NE(shape.region, nullptr);
  // After a turn of 45 degrees nothing is reported opaque, and the answer is an empty region, not
  // a null one. Callers have to test for emptiness too.
  EXPECT_TRUE(DXSRegionIsEmpty(shape.region));
}

namespace {

TEST(Sampler, ModesColourSpaceAndExtent) {
  Held<fe_image_struct> image(engine_test::buffer_image(10, 4));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  // A borrowed pointer for writing fields; the holder above keeps the reference.
  fe_sampler_struct *s = sampler.get();
  EXPECT_STREQ(fe_sampler_get_wrap_mode(s), "black");
  EXPECT_STREQ(fe_sampler_get_filter_mode(s), "point");
  s->wrap_mode = 4;
  // Mode 4 has no name and gives null, whereas mode 0 does have one, "undefined".
  EXPECT_EQ(fe_sampler_get_wrap_mode(s), nullptr);
  s->wrap_mode = 0;
  EXPECT_STREQ(fe_sampler_get_wrap_mode(s), "undefined");
  s->filter_mode = 3;
  // "nearest" is a name of its own, separate from the default "point".
  EXPECT_STREQ(fe_sampler_get_filter_mode(s), "nearest");
  s->filter_mode = 9;
  EXPECT_EQ(fe_sampler_get_filter_mode(s), nullptr);
  // Without colour matching no space is reported, even one held.
  s->flags |= FE_SAMPLER_NO_COLOR_SPACE;
  EXPECT_FALSE(fe_sampler_color_matching_p(s));
  EXPECT_EQ(fe_sampler_get_color_space(s), nullptr);
  // Halving 10 × 4 gives 5 × 2, and the shift puts x at 0.25 to 5.25. Rounded outwards to whole
  // pixels that is 0 to 6, hence a width of 6 and a height of 2.
  s->matrix = DXAffineTransformMake(0.5, 0, 0, 0.5, 0.25, 0);
  DXRect extent;
  fe_sampler_get_extent(&extent, s);
  engine_test::expect_rect(extent, 0, 0, 6, 2);
}

}  // namespace
