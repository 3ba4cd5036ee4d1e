#include "filters/builtin_filters.h"

#include <gtest/gtest.h>

#include "image/api/filters/jx_filter.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

// The built-in filters are found by name without anyone asking for their
// classes first: they were defined when the program was loaded.
TEST(BuiltinFilters, FoundByNameFromTheStart) {
  MRAutoreleasePool pool;
  for (const char *name :
       {"JXAdditionCompositing", "JXAffineTransform", "JXColorControls", "JXColorMatrix", "JXCrop",
        "JXExposureAdjust", "JXGammaAdjust", "JXGaussianBlur", "JXHueAdjust", "JXLanczosScaleTransform",
        "JXMaximumCompositing", "JXMinimumCompositing", "JXMultiplyCompositing", "JXOpacity",
        "JXPerspectiveTransform", "JXSourceAtopCompositing", "JXSourceInCompositing", "JXSourceOutCompositing",
        "JXSourceOverCompositing", "JXWhitePoint", "JXWhitePointAdjust"})
    EXPECT_TRUE(JXFilter::filterWithName(S(name).get())) << name;
  EXPECT_EQ(JXBuiltinFiltersDefine(), 214);
}

// Two names of the private blur group have no filter class, so they make
// nothing.
TEST(BuiltinFilters, ListedBlurNamesWithoutAClassMakeNothing) {
  MRAutoreleasePool pool;
  for (const char *name : {"JXSmallGaussianBlur", "JXGaussianPyramid"}) {
    EXPECT_FALSE(JXFilter::filterWithName(S(name).get())) << name;
    EXPECT_FALSE(JXFilter::filterWithName(S(name).get(), 0)) << name;
  }
}
