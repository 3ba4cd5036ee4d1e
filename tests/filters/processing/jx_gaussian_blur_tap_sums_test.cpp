// JXGaussianBlur drawn with the fused tap sums of generated code gives the
// same bytes as the generated code's attribute buffers: every plan (narrow
// passes, reductions by 2 and 4, the upsamplers around them), images at
// whole and fractional positions (taps between rows and columns), 8-bit
// and working-format intermediates, a clamped input (edges read beyond
// the image), and float destinations, where a colour one unit in the last
// place off shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXImageFormats.h"
#include "image/cpu/jit/tap_sum_switch.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Restores the fused loop's switch.
struct TapSumsSwitch {
  ~TapSumsSwitch() { fe_jit_set_tap_sums_enabled(true); }
};

struct Case {
  double radius;
  double dx, dy;  // where the image is placed
  bool clamped;   // the input extended by its edge pixels (and cropped back)
  bool workingSpace;
  bool floats = false;  // drawn into RGBA_f memory: the last pass's colours keep every bit
};

TEST(GaussianBlurTapSums, DrawTheBytesOfTheAttributeBuffers) {
  if (!fe_jit_set_tap_sums_enabled(true)) GTEST_SKIP() << "the fused loop needs AVX2";
  const char* noCode = std::getenv("JX_NO_JITC");
  if (noCode && std::atoi(noCode) != 0) GTEST_SKIP() << "the interpreter draws without generated code";
  TapSumsSwitch restore;
  JXGaussianBlur::classRecord();
  const int width = 203, height = 77;
  const filter_test::Pattern source = filter_test::pattern(width, height, false, 3);
  const Case cases[] = {
      {0.4, 0, 0, false, false}, {2, 0, 0, false, false},   {2, 0, 0, false, true},    {1.2, 0, 0, false, false},
      {3.5, 0, 0, false, false},
      {5, 0, 0, false, false},   {5, 0, 0, false, true},    {9, 0, 0, false, false},   {20, 0, 0, false, false},
      {2, 0.3, 0.7, false, false}, {5, 0.5, 0.25, false, false}, {2, 0, 0.5, false, false}, {2, 0, 0, true, false},
      {5, 0.3, 0, true, true},   {2, 0, 0, false, false, true}, {5, 0.3, 0.6, false, false, true},
      {1.2, 0.5, 0, false, false, true}, {9, 0, 0, true, false, true}, {20, 0.2, 0.1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at (" << c.dx << ", " << c.dy << ")"
                                    << (c.clamped ? " clamped" : "") << (c.workingSpace ? " working space" : "")
                                    << (c.floats ? " into floats" : ""));
    std::vector<uint8_t> pictures[2];
    for (int fused = 0; fused < 2; fused++) {
      MRAutoreleasePool pool;
      fe_jit_set_tap_sums_enabled(fused != 0);
      pictures[fused] = filter_test::radiusFilterComparedBytes("JXGaussianBlur", c.radius, source.image.get(), c.dx, c.dy,
                                                               width, height, c.clamped, c.floats, c.workingSpace);
      ASSERT_FALSE(pictures[fused].empty());
    }
    ASSERT_FALSE(pictures[0].empty());
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    const filter_test::Difference d = filter_test::difference(pictures[0], pictures[1]);
    EXPECT_EQ(d.count, 0u) << "first at byte " << d.first;
  }
  // The fused loop drew inner pixels (the comparison is not between two
  // renders of the attribute buffers).
  EXPECT_GT(fe_jit_tap_sum_inner_pixels(), 0u);
}

}  // namespace
