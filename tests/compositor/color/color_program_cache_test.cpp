#include "compositor/color/color_program_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/compositor/color/color_test_support.h"
#include "toolkit/color.h"

namespace LV::ColorProgram {
namespace {

size_t list_length(Cache const &cache) {
  size_t n = 0;
  for (Program *p = cache.programs(); p; p = p->next) n++;
  return n;
}

// A cache of programs into generic linear RGB.
struct ColorProgramCache : ::testing::Test {
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorTransform> transform = DXColorTransformCreate(linear.get());
  Cache cache{transform.get()};
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);

  Program *lookup(DXColorSpace *space, bool opaque = false, bool cube = false) {
    return cache.lookup(space, opaque, cube, kDXRenderingIntentDefault);
  }
};

TEST_F(ColorProgramCache, AHitMovesToTheFront) {
  Program *first = lookup(srgb.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->code, 0x316u);
  uint32_t const sequence = first->sequence;
  EXPECT_EQ(first->color_space, srgb.get());
  Program *other = lookup(generic.get());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(cache.programs(), other);
  EXPECT_EQ(other->sequence, sequence + 1);
  // An equal space made separately finds the same program.
  Ref<DXColorSpace> srgb_again = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  EXPECT_EQ(lookup(srgb_again.get()), first);
  EXPECT_EQ(cache.programs(), first);
  EXPECT_EQ(first->next, other);
  EXPECT_EQ(first->sequence, sequence);
  EXPECT_EQ(list_length(cache), 2u);
}

TEST_F(ColorProgramCache, FlagsAndIntentAreKeys) {
  Program *plain = lookup(srgb.get());
  Program *opaque = lookup(srgb.get(), true);
  ASSERT_NE(opaque, nullptr);
  EXPECT_NE(opaque, plain);
  EXPECT_EQ(opaque->code, 0x316u | kCodeOpaque);
  Program *cube = lookup(srgb.get(), false, true);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->code, kCodeCube);
  ASSERT_NE(cube->cube, nullptr);
  EXPECT_EQ(cube->cube->width(), Cache::kDefaultCubeSize);
  Program *other_intent = cache.lookup(srgb.get(), false, false, DXColorRenderingIntent(3));
  EXPECT_NE(other_intent, plain);
  EXPECT_EQ(other_intent->intent, 3u);
  // Always-cube makes the plain look-up a cube look-up.
  cache.set_always_cube(true);
  EXPECT_EQ(lookup(srgb.get()), cube);
  EXPECT_EQ(list_length(cache), 4u);
}

TEST_F(ColorProgramCache, SettingChangesFlush) {
  Program *before = lookup(srgb.get());
  ASSERT_NE(before, nullptr);
  uint32_t const sequence = before->sequence;
  cache.set_cube_size(Cache::kDefaultCubeSize);  // unchanged
  EXPECT_EQ(cache.programs(), before);
  cache.set_cube_size(16);
  EXPECT_EQ(cache.programs(), nullptr);
  Program *cube = lookup(srgb.get(), false, true);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->cube->width(), 16u);
  // The count goes on after a flush.
  EXPECT_EQ(cube->sequence, sequence + 1);
  cache.set_use_luts(true);
  EXPECT_EQ(cache.programs(), nullptr);
  lookup(srgb.get());
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(srgb.get());
  cache.set_color_transform(to_srgb.get());
  EXPECT_EQ(cache.programs(), nullptr);
  EXPECT_EQ(cache.color_transform(), to_srgb.get());
  // With cube size 0 a cube cannot be made.
  cache.set_cube_size(0);
  EXPECT_EQ(lookup(linear.get(), false, true), nullptr);
  EXPECT_EQ(cache.programs(), nullptr);
}

// The shader side sends a program's parameters again only for a new
// sequence, and a renderer whose output space changes makes a new cache:
// its programs must not take the numbers of the old one's.
TEST_F(ColorProgramCache, ProgramsOfTwoCachesNeverShareASequence) {
  Program *first = lookup(srgb.get());
  ASSERT_NE(first, nullptr);
  Cache other(transform.get());
  Program *again = other.lookup(srgb.get(), false, false, kDXRenderingIntentDefault);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->code, first->code);
  EXPECT_NE(again->sequence, first->sequence);
}

TEST_F(ColorProgramCache, NoConversionIsACachedNullProgram) {
  EXPECT_EQ(lookup(linear.get()), nullptr);
  ASSERT_NE(cache.programs(), nullptr);
  EXPECT_EQ(cache.programs()->code, 0u);
  EXPECT_EQ(lookup(linear.get()), nullptr);
  EXPECT_EQ(list_length(cache), 1u);
  // Device spaces are never matched and leave no program.
  EXPECT_EQ(lookup(nullptr), nullptr);
  EXPECT_EQ(lookup(DXColorSpaceCreateDeviceRGB().get()), nullptr);
  EXPECT_EQ(list_length(cache), 1u);
}

TEST_F(ColorProgramCache, AnUnconvertibleSourceGetsNoProgram) {
  const double white[3] = {0.9505, 1, 1.089};
  Ref<DXColorSpace> grey = DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
  EXPECT_EQ(lookup(grey.get()), nullptr);
  EXPECT_EQ(cache.programs(), nullptr);
  Ref<DXColorSpace> calibrated = DXColorSpaceCreateCalibratedRGB(white, nullptr, nullptr, nullptr);
  EXPECT_NE(lookup(calibrated.get()), nullptr);
}

// A curve with a constant (g, a, b, c: (a·x + b)^g + c above -b/a, c
// below), as opcode parameters and as a lookup-table row.
TEST_F(ColorProgramCache, CurvesWithAConstantConvertAsTheTransformDoes) {
  const double params[4] = {2.2, 0.9, 0.1, 0.05};
  Ref<DXColorSpace> offset = test::rgb_space(test::kSRGBPrimaries, 3, params);
  ASSERT_TRUE(offset);
  for (bool use_luts : {false, true}) {
    cache.set_use_luts(use_luts);
    Program *p = lookup(offset.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->code & 0xf, use_luts ? 8u : 5u);
    // Same primaries: the curve's own linear values, with the source's
    // raised black moved onto black as the transform moves it. An input of
    // 0 takes the curve's value at 0, its raised black.
    for (float v : {0.0f, 0.02f, 0.05f, 0.3f, 0.6f, 0.9f}) {
      double in[3] = {v, v * 0.9 + 0.05, v * 0.8 + 0.1}, expected[3];
      ASSERT_TRUE(transform->convert(offset.get(), in, expected));
      float got[3] = {float(in[0]), float(in[1]), float(in[2])};
      test::run_program(*p, cache.lut_cache(), got);
      for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[ch], expected[ch], 2e-3) << use_luts << " " << v << " " << ch;
    }
  }
}

// Gamma spaces of the sRGB primaries: into linear RGB each program uses
// two rows, its own gamma and the identity curve that every program shares.
TEST_F(ColorProgramCache, LookupRowsTakenOverAreRefilled) {
  cache.set_use_luts(true);
  const double white[3] = {0.9505, 1, 1.089};
  std::vector<Ref<DXColorSpace>> spaces;
  std::vector<Program *> programs;
  for (int i = 0; i < 8; i++) {
    double const g = 1.1 + 0.1 * i;
    const double gammas[3] = {g, g, g};
    spaces.push_back(DXColorSpaceCreateCalibratedRGB(white, nullptr, gammas, nullptr));
    programs.push_back(lookup(spaces.back().get()));
    ASSERT_NE(programs.back(), nullptr);
    ASSERT_EQ(programs.back()->code, 0x818u);
    ASSERT_EQ(programs.back()->lookup_count, 6u);
  }
  LUTCache *luts = cache.lut_cache();
  ASSERT_NE(luts, nullptr);
  // The eighth gamma was the ninth curve: it took row 0, the first gamma's.
  Program *first = programs[0];
  Program *last = programs[7];
  EXPECT_EQ(last->lookup_entries[0].row, 0u);
  EXPECT_EQ(first->lookup_entries[0].row, 0u);
  EXPECT_NE(first->lookup_entries[0].generation, luts->row_generation(0));
  uint32_t const old_sequence = first->sequence;
  EXPECT_EQ(lookup(spaces[0].get()), first);
  EXPECT_GT(first->sequence, old_sequence);
  // Refilled into the least recently used row, the second gamma's.
  for (int ch = 0; ch < 3; ch++) {
    LookupEntry const &entry = first->lookup_entries[ch];
    EXPECT_EQ(entry.row, 2u);
    EXPECT_EQ(entry.generation, luts->row_generation(2));
    EXPECT_EQ(first->parameters[6 + ch], 0.3125f);
  }
  // The shared identity row was kept; the program still converts.
  EXPECT_EQ(first->lookup_entries[3].row, 1u);
  double in[3] = {0.25, 0.5, 0.75}, expected[3];
  ASSERT_TRUE(transform->convert(spaces[0].get(), in, expected));
  float got[3] = {0.25f, 0.5f, 0.75f};
  test::run_program(*first, luts, got);
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[ch], expected[ch], 2e-3) << ch;
  // A program whose rows were not taken keeps its sequence.
  uint32_t const kept = last->sequence;
  EXPECT_EQ(lookup(spaces[7].get()), last);
  EXPECT_EQ(last->sequence, kept);
}

}  // namespace
}  // namespace LV::ColorProgram
