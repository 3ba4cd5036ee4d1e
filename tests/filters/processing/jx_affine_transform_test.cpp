/*
 * Checks that the affine transform filter gives its result without applying a kernel. One filter
 * is read three times, with its default transform, a transform object and an array of six numbers,
 * while a single recorder spans all three reads.
 */
#include "filters/processing/jx_affine_transform.h"

#include <gtest/gtest.h>

#include "image/api/array_utils.h"
#include "platform/razador/array.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

TEST(JXAffineTransform, IdentityTransformsAndArrays) {
  MRAutoreleasePool pool;
  JXAffineTransform::classRecord();
  Ref<JXImage> source = api_test::image(20, 10);
  Ref<JXFilter> f = filter_test::make("JXAffineTransform", {{"inputImage", source.get()}});
  ASSERT_TRUE(f);
  JXFilterApplyRecorder recorder;
  EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), source.get());  // the default is the identity

  Ref<MRAffineTransform> scale = MRAffineTransform::transformWithStruct({2, 0, 0, 3, 5, -1});
  f->setValue_forKey(scale.get(), S("inputTransform").get());
  auto* scaled = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
  ASSERT_NE(scaled, nullptr);
  // The corners (0, 0) and (20, 10) go to (5, -1) and (2 * 20 + 5, 3 * 10 - 1) = (45, 29), hence
  // 40 by 30.
  EXPECT_TRUE(DXRectEqualToRect(scaled->extent(), DXRectMake(5, -1, 40, 30)));

  // Another value is read as a transform: six numbers.
  Ref<MRArray> shift = JX_arrayWithAffineTransform(DXAffineTransformMake(1, 0, 0, 1, 4, 2));
  f->setValue_forKey(shift.get(), S("inputTransform").get());
  auto* shifted = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
  ASSERT_NE(shifted, nullptr);
  // The size is 20 by 10 again, so the new value replaces the scale instead of adding to it.
  EXPECT_TRUE(DXRectEqualToRect(shifted->extent(), DXRectMake(4, 2, 20, 10)));
  EXPECT_TRUE(recorder.applications().empty());  // no kernel at all
}

}  // namespace
