// Distortions and tiles whose kernels end in a read at computed
// coordinates draw the same bytes when generated code samples that read a
// chunk at a time as when its group loop samples it: a twirl that turns
// the centre half a turn (reads inside, across the edges and outside), a
// displacement that moves pixels by a second image, and a perspective tile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/effects/jx_affine_tiles.h"
#include "filters/effects/jx_displacement_distortions.h"
#include "filters/effects/jx_swirl_distortions.h"
#include "image/api/jx_vector.h"
#include "image/cpu/jit/chunk_sampler.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

struct ChunkSamplingSwitch {
  ~ChunkSamplingSwitch() { fe_jit_set_chunk_sampling_enabled(true); }
};

}  // namespace

TEST(ChunkSampling, DrawsTheGroupLoopsBytes) {
  if (!fe_jit_set_chunk_sampling_enabled(true)) GTEST_SKIP() << "the chunk sampler needs AVX2";
  const char* noCode = std::getenv("JX_NO_JITC");
  if (noCode && std::atoi(noCode) != 0) GTEST_SKIP() << "the interpreter draws without generated code";
  ChunkSamplingSwitch restore;
  JXTwirlDistortion::classRecord();
  JXDisplacementDistortion::classRecord();
  JXPerspectiveTile::classRecord();
  const int width = 157, height = 83;
  const filter_test::Pattern source = filter_test::pattern(width, height, false, 5);
  const filter_test::Pattern displacement = filter_test::pattern(width, height, true, 2);
  Ref<JXVector> centre = JXVector::vectorWithX(70.3, 40.6);
  Ref<MRNumber> radius = MRNumber::numberWithDouble(60), angle = MRNumber::numberWithDouble(3.14159265358979);
  Ref<MRNumber> scale = MRNumber::numberWithDouble(23);
  Ref<JXVector> corners[4] = {JXVector::vectorWithX(10, 75), JXVector::vectorWithX(140, 70),
                              JXVector::vectorWithX(150, 5), JXVector::vectorWithX(3, 12)};
  const struct {
    const char* name;
    std::vector<std::pair<const char*, MRObject*>> inputs;
  } kCases[] = {
      {"JXTwirlDistortion", {{"inputCenter", centre.get()}, {"inputRadius", radius.get()}, {"inputAngle", angle.get()}}},
      {"JXDisplacementDistortion", {{"inputDisplacementImage", displacement.image.get()}, {"inputScale", scale.get()}}},
      {"JXPerspectiveTile",
       {{"inputTopLeft", corners[0].get()},
        {"inputTopRight", corners[1].get()},
        {"inputBottomRight", corners[2].get()},
        {"inputBottomLeft", corners[3].get()}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pictures[2];
    uint64_t groups[2] = {0, 0};
    for (int chunk = 0; chunk < 2; chunk++) {
      MRAutoreleasePool pool;
      fe_jit_set_chunk_sampling_enabled(chunk != 0);
      Ref<JXFilter> f = filter_test::make(c.name, {{"inputImage", source.image.get()}});
      ASSERT_TRUE(f);
      for (const auto& [key, value] : c.inputs) f->setValue_forKey(value, S(key).get());
      Ref<JXImage> out(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
      ASSERT_TRUE(out);
      const uint64_t before = fe_jit_chunk_sampled_groups();
      pictures[chunk] = filter_test::render(out.get(), width, height);
      groups[chunk] = fe_jit_chunk_sampled_groups() - before;
    }
    ASSERT_EQ(pictures[0].size(), static_cast<size_t>(width) * height * 4);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    // Every pixel went through the chunk sampler once it was on.
    EXPECT_EQ(groups[0], 0u);
    EXPECT_GE(groups[1], static_cast<uint64_t>(width) * height / 8);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < pictures[0].size(); i++)
      if (pictures[0][i] != pictures[1][i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at byte " << first;
  }
}
