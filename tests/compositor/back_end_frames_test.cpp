// Scenes drawn by both compositor back ends, which must agree within 3
// levels a channel away from anti-aliased edges: a translucent group, a
// masked layer, and a masked layer composited by a blend mode (drawn
// through the dissolve by the mask, texture function 6).

#include <gtest/gtest.h>

#include <string>

#include "helvin/LVAtom.h"
#include "render/objects/filter.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kSize = 120;

Ref<Filter> builtin_filter(const char *type) {
  return Filter::new_filter(LVInternAtomWithCString(type, true), nullptr, 0, nullptr, nullptr, false);
}

TEST(BackEndFrames, BothBackEndsDrawTheSameScenes) {
  struct Scene {
    const char *what;
    bool group, mask, blend;
  } scenes[] = {{"group at opacity 0.5", true, false, false},
                {"masked layer", false, true, false},
                {"masked layer in multiply mode", false, true, true}};
  for (const Scene &k : scenes) {
    SCOPED_TRACE(k.what);
    Tree tree;
    // Two overlapping children in a parent (id 2) over a grey root.
    tree.commit(4, {DXRectMake(10, 10, 50, 50), 0xFF0000FFu, {}, nullptr});
    tree.commit(5, {DXRectMake(35, 35, 50, 50), 0x00FF00FFu, {}, nullptr});
    tree.commit(6, {DXRectMake(20, 20, 60, 40), 0x000000FFu, {}, nullptr});  // the mask
    tree.commit(2, {DXRectMake(10, 10, 100, 100), 0x3366CC80u, {4, 5}, [&](Layer *l) {
                      if (k.group) l->set_opacity(0.5f);
                      if (k.mask) {
                        l->set_mask_id(6);
                      }
                      if (k.blend) l->set_compositing_filter(builtin_filter("multiply").get());
                    }});
    tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0xA0A0A0FFu, {2}, nullptr});
    tree.set_root(1);
    const Picture sw = scene_renderers::draw_software(tree.context.get(), kSize, kSize);
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kSize, kSize);
    ASSERT_FALSE(sw.empty());
    if (gl.empty()) GTEST_SKIP() << "no OpenGL";
    EXPECT_LE(scene_renderers::count_beyond(sw, gl, 3), 2 * 4 * kSize) << k.what;
    EXPECT_NE(sw[size_t(60) * kSize + 60], sw[size_t(5) * kSize + 5]);  // something is drawn
    // Inside the layer but outside its mask only the root shows.
    if (k.mask) {
      EXPECT_EQ(sw[size_t(15) * kSize + 15], 0xFFA0A0A0u);
    }
  }
}

}  // namespace
