// JXDissolveTransition drawn with the fused texel mix of generated code
// gives the bytes of the generated code's own loop: every pair of bytes in
// each channel (a source whose red runs along the rows, a target whose red
// runs down the columns), at times inside and outside [0, 1], with the
// images over each other, one moved by whole pixels (rows that leave a
// texture) or by part of one (reads between texels), and one smaller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/effects/jx_dissolve_sweep_transitions.h"
#include "helvin/JXImageFormats.h"
#include "image/cpu/jit/texel_mix_switch.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Restores the fused loop's switch.
struct TexelMixesSwitch {
  ~TexelMixesSwitch() { fe_jit_set_texel_mixes_enabled(true); }
};

constexpr int kSide = 256;

// A kSide x kSide RGBA_8 image whose channel c of pixel (x, y) is
// `along ? x : y` plus 53 c (modulo 256), the others' bytes mixed in.
Ref<JXImage> ramp(bool along) {
  std::vector<uint8_t> bytes(size_t{kSide} * kSide * 4);
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++)
      for (int c = 0; c < 4; c++)
        bytes[(size_t(y) * kSide + x) * 4 + c] = static_cast<uint8_t>((along ? x : y) + 53 * c + (c ? (x ^ y) : 0));
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                      unmatched.get());
}

struct Case {
  double time;
  double dx, dy;  // where the target is moved
  bool smaller;   // the target cropped to a part of itself
};

TEST(DissolveTexelMix, DrawsTheBytesOfTheGeneratedCode) {
  const char* noCode = std::getenv("JX_NO_JITC");
  if (noCode && std::atoi(noCode) != 0) GTEST_SKIP() << "the interpreter draws without generated code";
  TexelMixesSwitch restore;
  JXDissolveTransition::classRecord();
  MRAutoreleasePool outer;
  const Ref<JXImage> source = ramp(true), target = ramp(false);
  const Case cases[] = {
      {0.5, 0, 0, false},   {0.3, 0, 0, false},  {0.77, 0, 0, false}, {0.02, 0, 0, false},
      {-0.4, 0, 0, false},  {1.6, 0, 0, false},  {0.5, 3, -2, false}, {0.3, 0.5, 0, false},
      {0.6, 0.25, 0.75, false}, {0.4, 0, 0, true}, {0.8, -7, 5, true},
  };
  const uint64_t before = fe_jit_texel_mix_byte_pixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << ", target moved by (" << c.dx << ", " << c.dy << ")"
                                    << (c.smaller ? ", smaller" : ""));
    std::vector<uint8_t> pictures[2];
    for (int fused = 0; fused < 2; fused++) {
      MRAutoreleasePool pool;
      fe_jit_set_texel_mixes_enabled(fused != 0);
      Ref<JXImage> moved = target->imageByApplyingTransform(DXAffineTransformMakeTranslation(c.dx, c.dy));
      if (c.smaller) moved = moved->imageByCroppingToRect(DXRectMake(40, 30, 150, 100));
      Ref<MRNumber> time = MRNumber::numberWithDouble(c.time);
      Ref<JXFilter> dissolve = filter_test::make(
          "JXDissolveTransition",
          {{"inputImage", source.get()}, {"inputTargetImage", moved.get()}, {"inputTime", time.get()}});
      ASSERT_TRUE(dissolve);
      Ref<JXImage> out(dynamic_cast<JXImage*>(dissolve->valueForKey(S("outputImage").get()).get()));
      ASSERT_TRUE(out);
      pictures[fused] = filter_test::renderGrown(out.get(), kSide, kSide, 4, false);
    }
    ASSERT_FALSE(pictures[0].empty());
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    const filter_test::Difference d = filter_test::difference(pictures[0], pictures[1]);
    EXPECT_EQ(d.count, 0u) << "first at byte " << d.first;
  }
  // The byte loop drew (the comparison is not between two renders of the
  // attribute buffers).
  EXPECT_GT(fe_jit_texel_mix_byte_pixels(), before);
}

}  // namespace
