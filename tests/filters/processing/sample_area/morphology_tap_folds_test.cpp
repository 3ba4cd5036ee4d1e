// JXMorphology drawn with the fused tap folds of generated code gives the
// same bytes as the generated code's attribute buffers: erosion and
// dilation, rows wider than one chunk of the code, images at whole and
// fractional positions (taps between texels, which the loop leaves to the
// attribute buffers), a clamped input (edges read beyond the image),
// transparent pixels, working-format intermediates, and float
// destinations, where a colour one unit in the last place off shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/processing/sample_area/jx_morphology.h"
#include "image/cpu/jit/tap_fold_switch.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Restores the fused loop's switch.
struct TapFoldsSwitch {
  ~TapFoldsSwitch() { fe_jit_set_tap_folds_enabled(true); }
};

struct Case {
  double radius;
  double dx, dy;  // where the image is placed
  bool clamped;   // the input extended by its edge pixels (and cropped back)
  bool opaque;
  bool workingSpace = false;
  bool floats = false;  // drawn into RGBA_f memory
};

TEST(MorphologyTapFolds, DrawTheBytesOfTheAttributeBuffers) {
  const char* noCode = std::getenv("JX_NO_JITC");
  if (noCode && std::atoi(noCode) != 0) GTEST_SKIP() << "the interpreter draws without generated code";
  TapFoldsSwitch restore;
  JXMorphology::classRecord();
  // Wider than the code's chunks of 512 pixels.
  const int width = 611, height = 29;
  const Case cases[] = {
      {2.5, 0, 0, false, false},       {5, 0, 0, false, true},        {-5, 0, 0, false, false},
      {-2, 0, 0, false, true},         {9, 0, 0, false, false},       {5, 0.5, 0.25, false, false},
      {-5, 0.3, 0.7, false, false},    {5, 0, 0.5, false, false},     {5, 0, 0, true, false},
      {-4, 0.25, 0, true, false},      {5, 0, 0, false, false, true}, {-5, 0, 0, false, false, false, true},
      {2.5, 0.5, 0, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at (" << c.dx << ", " << c.dy << ")"
                                    << (c.clamped ? " clamped" : "") << (c.opaque ? " opaque" : "")
                                    << (c.workingSpace ? " working space" : "") << (c.floats ? " into floats" : ""));
    const filter_test::Pattern source = filter_test::pattern(width, height, c.opaque, 7);
    std::vector<uint8_t> pictures[2];
    for (int fused = 0; fused < 2; fused++) {
      MRAutoreleasePool pool;
      fe_jit_set_tap_folds_enabled(fused != 0);
      pictures[fused] = filter_test::radiusFilterComparedBytes("JXMorphology", c.radius, source.image.get(), c.dx, c.dy,
                                                               width, height, c.clamped, c.floats, c.workingSpace);
      ASSERT_FALSE(pictures[fused].empty());
    }
    ASSERT_FALSE(pictures[0].empty());
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    const filter_test::Difference d = filter_test::difference(pictures[0], pictures[1]);
    EXPECT_EQ(d.count, 0u) << "first at byte " << d.first;
  }
  // The fused loop folded texel bytes (the comparison is not between two
  // renders of the attribute buffers).
  EXPECT_GT(fe_jit_tap_fold_inner_pixels(), 0u);
}

}  // namespace
