#include <gtest/gtest.h>

#include "compositor/color/color_program_cache.h"
#include "compositor/recording/recording_context.h"
#include "helvin/LVRenderOGL.h"
#include "render/images/image.h"
#include "toolkit/color.h"

namespace LV::OGL {
namespace {

// A renderer whose colour capabilities the test sets.
struct ColorRenderer : RecordingContext {
  uint32_t get(ContextProperty p) override {
    if (p == kPropertyColorLookupTables) return luts;
    if (p == kPropertyColorCubesOnly) return cubes_only;
    if (p == kPropertyColorCubeSize) return cube_size;
    return RecordingContext::get(p);
  }
  uint32_t luts = 0, cubes_only = 0, cube_size = 32;
};

TEST(ContextColorPrograms, CacheMadeOnFirstUseAndKeptInLine) {
  ColorRenderer r;
  EXPECT_EQ(r.color_space(), LVGetColorSpace(kLVColorSpaceDisplayRGB));
  EXPECT_EQ(r.color_program_cache(), nullptr);
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);

  // The output space is sRGB: sRGB contents need no program.
  EXPECT_EQ(r.lookup_color_program(srgb.get(), false, false), nullptr);
  ColorProgram::Cache *cache = r.color_program_cache();
  ASSERT_NE(cache, nullptr);
  ColorProgram::Program *p = r.lookup_color_program(generic.get(), false, false);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->is_cube());
  EXPECT_FALSE(p->uses_lookup_table());

  // Purging drops the programs and hands over the back end's settings.
  r.luts = 1;
  r.cube_size = 8;
  r.purge();
  EXPECT_EQ(r.color_program_cache(), cache);
  EXPECT_EQ(cache->programs(), nullptr);
  EXPECT_TRUE(cache->use_luts());
  EXPECT_EQ(cache->cube_size(), 8u);
  p = r.lookup_color_program(generic.get(), false, false);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->uses_lookup_table());

  // Feature flag 0x200 turns every look-up into a cube look-up.
  r.set_feature_flags(kFeatureAlwaysColorCubes);
  EXPECT_TRUE(cache->always_cube());
  p = r.lookup_color_program(generic.get(), true, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->code, ColorProgram::kCodeCube | ColorProgram::kCodeOpaque);
  EXPECT_EQ(p->cube->width(), 8u);
  r.set_feature_flags(0);
  EXPECT_FALSE(cache->always_cube());
  r.cubes_only = 1;
  r.purge();
  EXPECT_TRUE(cache->always_cube());
}

TEST(ContextColorPrograms, AnOutputSpaceChangeHandsTheCacheItsTransform) {
  ColorRenderer r;
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  auto *handle = reinterpret_cast<LVRenderOGLRef>(static_cast<Context *>(&r));

  // Before the cache exists only the space changes.
  LVRenderOGLSetColorSpace(handle, generic.get());
  EXPECT_EQ(r.color_space(), generic.get());
  EXPECT_EQ(r.color_program_cache(), nullptr);

  // The output is generic RGB: generic contents need no program, sRGB
  // contents do; with an sRGB output the other way round.
  EXPECT_EQ(r.lookup_color_program(generic.get(), false, false), nullptr);
  ColorProgram::Cache *cache = r.color_program_cache();
  ASSERT_NE(cache, nullptr);
  EXPECT_NE(r.lookup_color_program(srgb.get(), false, false), nullptr);
  LVRenderOGLSetColorSpace(handle, srgb.get());
  EXPECT_EQ(r.color_program_cache(), cache);
  EXPECT_EQ(cache->programs(), nullptr);  // flushed
  EXPECT_EQ(r.lookup_color_program(srgb.get(), false, false), nullptr);
  EXPECT_NE(r.lookup_color_program(generic.get(), false, false), nullptr);

  // No space, no transform: the cache goes.
  LVRenderOGLSetColorSpace(handle, nullptr);
  EXPECT_EQ(r.color_space(), nullptr);
  EXPECT_EQ(r.color_program_cache(), nullptr);
  EXPECT_EQ(r.lookup_color_program(generic.get(), false, false), nullptr);
}

}  // namespace
}  // namespace LV::OGL
