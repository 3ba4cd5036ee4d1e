// Measuring the rectangles of images that a render reads.

#include "image/engine/graph/measure.h"

#include "image/engine/nodes/image_operations.h"
#include "tests/image/engine/fake/fake_backend.h"
#include "tests/image/engine/graph/graph_test_util.h"

namespace {

using namespace graph_test;

TEST(Measure, ImagesReadByARenderAreFound) {
  fake_context_struct *context = fake_context_new();
  Held<fe_image_struct> top(buffer_image(20, 20));
  Held<fe_image_struct> under(buffer_image(20, 20));
  Held<fe_image_struct> unused(buffer_image(20, 20));
  Held<fe_image_struct> over(fe_image_operator_new(top.get(), FE_OPERATOR_SOURCE_OVER, under.get()));
  fe_image_struct *images[3] = {top.get(), under.get(), unused.get()};
  DXRect rects[3] = {DXRectNull, DXRectNull, DXRectNull};
  const DXRect render = DXRectMake(0, 0, 5, 5);
  const DXAffineTransform moved = DXAffineTransformMakeTranslation(2, 3);
  ASSERT_TRUE(fe_image_measure(context, over.get(), 3, images, rects, &render, &moved));
  // The render rectangle moved back into the images' space, (-2, -3, 5, 5),
  // grown by the pixel that sampling may reach and kept within the images.
  expect_rect(rects[0], 0, 0, 4, 3);
  expect_rect(rects[1], 0, 0, 4, 3);
  EXPECT_TRUE(DXRectIsNull(rects[2]));
  fe_release(context);
}

TEST(Measure, ARenderOfNoImageMeasuresNothing) {
  fake_context_struct *context = fake_context_new();
  Held<fe_image_struct> image(buffer_image(8, 8));
  DXRect rect = DXRectNull;
  const DXRect render = DXRectMake(0, 0, 4, 4);
  fe_image_struct *images[1] = {image.get()};
  EXPECT_FALSE(fe_image_measure(context, nullptr, 1, images, &rect, &render, nullptr));
  EXPECT_TRUE(DXRectIsNull(rect));
  fe_release(context);
}

}  // namespace
