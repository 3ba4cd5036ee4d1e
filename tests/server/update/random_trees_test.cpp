// Trees as another process could send them: random shapes, 3D and
// perspective transforms, non-numbers and huge values, layers shown in
// several places. Updates, the depth sort, the renderer and hit tests must
// come through every one of them.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "server/update/depth_sort.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

// The choice is by index, so a value listed twice comes up twice as often: {0, 0, 10, -10} gives 0
// half the time. The list must not be empty, or size() - 1 would wrap round to a huge index.
double pick(std::mt19937 &rng, std::vector<double> values) {
  return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
}

LVTransform3D random_transform(std::mt19937 &rng) {
  std::uniform_real_distribution<double> angle(-3.2, 3.2);
  // The z part of the axis is fixed at 1, so the axis never has zero length even when both picks
  // are 0. The compiler chooses the order in which arguments draw from rng, so the seed need not
  // give the same trees under every compiler.
  LVTransform3D t = LVTransform3DMakeRotation(angle(rng), pick(rng, {0, 1}), pick(rng, {0, 1}), 1);
  t = LVTransform3DConcat(t, LVTransform3DMakeTranslation(pick(rng, {0, 5, -40}), 0, pick(rng, {0, 30, -30})));
  // Written over the product rather than joined to it: half the transforms get no perspective
  // here, since 0 is listed twice.
  t.m34 = pick(rng, {0, 0, -0.002, 0.01});
  // Both ends of the range count, so one transform in 31 gets a bad m11 and, below, one in 41 a
  // changed m44. With m44 at 0, the points of a flat layer have a w of 0, and dividing by it gives
  // no usable position.
  if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) t.m11 = pick(rng, {NAN, INFINITY, 1e300});
  if (std::uniform_int_distribution<int>(0, 40)(rng) == 0) t.m44 = pick(rng, {0, -1});
  return t;
}

TEST(RandomTrees, UpdatesRenderingAndHitTestsComeThroughEveryTree) {
  std::mt19937 rng(28);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  std::vector<uint8_t> pixels(48 * 48 * 4);
  for (int round = 0; round < 200; ++round) {
    Tree tree;
    const uint64_t count = 40;
    for (uint64_t id = count; id >= 1; --id) {
      LayerPlan plan;
      plan.frame = DXRectMake(pick(rng, {0, 10, -5}), pick(rng, {0, 20}), pick(rng, {10, 30, 0, 1e9}),
                              pick(rng, {10, 30, NAN}));
      plan.background = uint32_t(pick(rng, {0, 0xFF0000FF, 0x00FF0080}));
      // Sublayers among the later ids, sometimes twice, sometimes earlier
      // ones (which the ids do not yet name and so are left out).
      for (int k = 0; k < 3; ++k) {
        const uint64_t sub = std::uniform_int_distribution<uint64_t>(1, count)(rng);
        if (sub != id) plan.sublayers.push_back(sub);
      }
      const LVTransform3D t = random_transform(rng);
      // The transform is drawn above whether or not it is used; one layer in three takes it.
      const bool transformed = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
      plan.setup = [&, t, transformed](Layer *l) {
        if (transformed) l->set_transform(transform_vector(t).get());
        l->set_z_position(pick(rng, {0, 0, 10, -10}));
        l->set_masks_to_bounds(std::uniform_int_distribution<int>(0, 4)(rng) == 0);
        l->set_corner_radius(pick(rng, {0, 0, 3}));
        if (std::uniform_int_distribution<int>(0, 6)(rng) == 0) l->set_opacity(0.5f);
      };
      tree.commit(id, plan);
    }
    tree.set_root(1);
    for (int frame_index = 0; frame_index < 2; ++frame_index) {
      Frame frame(tree.context.get(), frame_index, DXRectMake(-20, -20, 80, 80));
      DXContextRef c = DXBitmapContextCreate(pixels.data(), 48, 48, 8, 48 * 4, space.get(),
                                             kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
      LVRenderDXRef r = LVRenderDXNew(0);
      // The context stays locked while the renderer walks the frame's nodes. The renderer is then
      // destroyed before the bitmap context it drew into, and both go while the frame is still
      // alive.
      tree.context->lock();
      LVRenderDXRender(r, frame.ref, c);
      tree.context->unlock();
      LVRenderDXDestroy(r);
      DXContextRelease(c);
      // Twelve points a frame, some left of the root's usual origin. The results are dropped: the
      // calls only have to return.
      for (double x : {-5.0, 5.0, 15.0, 25.0})
        for (double y : {0.0, 12.0, 28.0})
          LVRenderContextHitTest(reinterpret_cast<LVRenderContextRef>(tree.context.get()), x, y, 0);
      EXPECT_LE(last_depth_sort_cuts(), kMaxDepthSortCuts);
      // Recommit a few layers between the frames.
      tree.commit(std::uniform_int_distribution<uint64_t>(2, count)(rng),
                  {DXRectMake(1, 2, 10, 10), 0xFF0000FF, {1}, nullptr});
    }
  }
}

}  // namespace
