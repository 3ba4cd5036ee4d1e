/*
 * Covers closure images, whose content comes from a callback when they are applied, and switch
 * images, which choose among children by the kind of context. A closure's extent is settled when
 * it is made, and its callback hands back both an image and a transform. A switch collects
 * children with restriction flags, and each child is then tested against a context's flags.
 */
#include <gtest/gtest.h>

#include "image/engine/format.h"
#include "image/engine/nodes/switch_image.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

TEST(ClosureImage, ExtentAndApply) {
  Held<fe_image_struct> plain(fe_closure_new(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(DXRectIsInfinite(fe_image_get_extent(plain.get())));
  EXPECT_EQ(fe_image_get_format(plain.get()), FE_FORMAT_ARGB_8);
  DXAffineTransform t = DXAffineTransformIdentity;
  EXPECT_EQ(fe_closure_apply(static_cast<fe_closure_struct *>(plain.get()), nullptr, &t), nullptr);

  Options wrong;
  // Three numbers make no rectangle. The extent then becomes the null rectangle, not the infinite
  // one used when no option is given.
  wrong.add("extent", numbers({1, 2, 3}));
  Held<fe_image_struct> nulled(fe_closure_new(nullptr, nullptr, nullptr, wrong.get()));
  EXPECT_TRUE(DXRectIsNull(fe_image_get_extent(nulled.get())));

  // Static, so that the release callback, a lambda without captures, can reach it. The reset that
  // follows keeps repeated runs in one process independent.
  static int released = 0;
  released = 0;
  Options defined;
  // The rectangle comes from "definition"; the text given as "extent" does not get in its way.
  defined.add("extent", text("nothing")).add("definition", numbers({0, 0, 8, 8}));
  auto apply = [](fe_closure_struct *, fe_context_struct *, DXAffineTransform *transform, void *) -> fe_image_struct * {
    *transform = DXAffineTransformMakeTranslation(3, 4);
    // The caller owns the image returned here, and the holder named made releases it.
    return buffer_image(2, 2);
  };
  Held<fe_image_struct> closure(fe_closure_new(apply, [](void *) { released++; }, nullptr, defined.get()));
  expect_rect(fe_image_get_extent(closure.get()), 0, 0, 8, 8);
  Held<fe_image_struct> made(fe_closure_apply(static_cast<fe_closure_struct *>(closure.get()), nullptr, &t));
  ASSERT_NE(made.get(), nullptr);
  EXPECT_DOUBLE_EQ(t.tx, 3);
  // Released by hand to see the callback run at this point. Clearing the pointer next keeps the
  // holder from releasing the closure a second time.
  fe_release(closure.p);
  closure.p = nullptr;
  EXPECT_EQ(released, 1);
}

TEST(SwitchImage, ChildrenFlagsAndValidity) {
  Held<fe_switch_struct> image(fe_switch_new());
  EXPECT_EQ(fe_image_kind(image.get()), FE_IMAGE_KIND_SWITCH);
  Held<fe_image_struct> a(buffer_image(10, 10)), b(buffer_image(20, 5));
  fe_switch_add_image(image.get(), a.get(), FE_SWITCH_CPU_ONLY);
  testing::internal::CaptureStderr();
  // Contradictory pairs of flags are refused with a message, so the count stays at 1.
  fe_switch_add_image(image.get(), b.get(), FE_SWITCH_CPU_ONLY | FE_SWITCH_GPU_ONLY);
  fe_switch_add_image(image.get(), b.get(), FE_SWITCH_CL_ONLY | FE_SWITCH_JX_ONLY);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "unable to add image marked as both CPU and GPU only\n"
            "unable to add image marked as both JX and CL only\n");
  EXPECT_EQ(fe_switch_get_count(image.get()), 1u);
  fe_switch_add_image(image.get(), b.get(), FE_SWITCH_GPU_ONLY);
  EXPECT_EQ(fe_switch_get_count(image.get()), 2u);
  EXPECT_EQ(fe_switch_get_image(image.get(), 1), b.get());
  EXPECT_EQ(fe_switch_get_image(image.get(), 2), nullptr);
  EXPECT_EQ(fe_switch_get_flag(image.get(), 5), 0u);
  // The union of the children: width 20 from b, height 10 from a.
  expect_rect(fe_image_get_extent(image.get()), 0, 0, 20, 10);
  // Two children are already present, so the limit is reached inside the loop and the remaining
  // additions are ignored.
  for (uint32_t i = 0; i < FE_SWITCH_MAX_CHILDREN + 3; i++) fe_switch_add_image(image.get(), a.get(), 0);
  EXPECT_EQ(fe_switch_get_count(image.get()), FE_SWITCH_MAX_CHILDREN);

  fe_context_struct *cpu = new_context();
  EXPECT_TRUE(fe_switch_image_valid_for_context(image.get(), 0, cpu));
  EXPECT_FALSE(fe_switch_image_valid_for_context(image.get(), 1, cpu));
  // The same context is turned from CPU to GPU by its flags, which swaps the answers for the two
  // children.
  cpu->flags |= FE_CONTEXT_OPENCL | FE_CONTEXT_ACCELERATED;  // OpenCL on a GPU
  EXPECT_FALSE(fe_switch_image_valid_for_context(image.get(), 0, cpu));
  EXPECT_TRUE(fe_switch_image_valid_for_context(image.get(), 1, cpu));
  fe_release(cpu);
}
