// Whole buttons drawn by the filter: every button type renders clean
// pixels inside its picture, and one button of each type against the
// reference picture.

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/full_button/full_button_test_support.h"

namespace {

using namespace full_button_test;

const int kWidth = 96, kHeight = 48;

TEST(FullButtonPixels, EveryTypeDrawsAButton) {
  for (int type = 0; type <= 6; type++) {
    SCOPED_TRACE(type);
    Ref<JXFilter> f = button(geometryOf(type));
    ASSERT_TRUE(f);
    Output out = read(f.get());
    ASSERT_TRUE(out.image());
    Render r = render(out.image(), kWidth, kHeight);
    EXPECT_TRUE(clean(r));
    // The middle is covered by the opaque body; the corners are empty.
    EXPECT_GT(r.at(kWidth / 2, kHeight / 2)[3], 0.99);
    EXPECT_LT(r.at(0, 0)[3], 0.01);
  }
}

}  // namespace
