// The exported render-context, render-object and render-image functions.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "helvin/LVRenderContext.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/server/region.h"
#include "render/images/pixel_format.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

TEST(RenderContextFunctions, ContextsAreMadeFoundAndDestroyed) {
  LVRenderContextRef c = LVRenderContextNew(nullptr);
  ASSERT_NE(c, nullptr);
  const uint32_t id = LVRenderContextGetId(c);
  EXPECT_NE(id, 0u);
  // Looking a context up by id hands back a reference of its own. It is released here although it
  // equals c, and c stays usable until its own release at the end.
  LVRenderContextRef found = LVRenderContextById(id);
  EXPECT_EQ(found, c);
  LVRenderRelease(found);
  EXPECT_EQ(LVRenderContextGetOptions(c), nullptr);
  const uint32_t seed = LVRenderContextGetCommitSeed(c);
  // The exported reference is the Context object under another type, so the test can open and
  // close a commit on it directly. A commit that changes nothing still raises the seed by one.
  auto *context = reinterpret_cast<Context *>(c);
  context->will_commit();
  context->did_commit(true);
  EXPECT_EQ(LVRenderContextGetCommitSeed(c), seed + 1);
  LVRenderContextLock(c);
  LVRenderContextUnlock(c);
  EXPECT_EQ(LVRenderContextCopyBoundsRegion(c), nullptr);  // no root layer
  EXPECT_EQ(LVRenderContextCopyOpaqueRegion(c), nullptr);
  EXPECT_EQ(LVRenderContextHitTest(c, 1, 1, 0), nullptr);
  // Destroying takes the context out of the lookup by id but does not use up the caller's
  // reference, so c still needs its release after this.
  LVRenderContextDestroy(c);
  EXPECT_EQ(LVRenderContextById(id), nullptr);
  LVRenderRelease(c);
  // Null passes through retain and release without effect.
  EXPECT_EQ(LVRenderRetain(nullptr), nullptr);
  LVRenderRelease(nullptr);
}

TEST(RenderContextFunctions, InvalidatedRectanglesReachTheNextUpdate) {
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {}, nullptr});
  tree.set_root(1);
  { Frame frame(tree.context.get()); }
  auto *c = reinterpret_cast<LVRenderContextRef>(tree.context.get());
  // The caller owns the copied region and has to release it, as with the update's region at the
  // end of the test.
  void *region = LVRenderContextCopyBoundsRegion(c);
  ASSERT_NE(region, nullptr);
  DXSReleaseRegion(static_cast<DXSRegionRef>(region));
  // The frame drawn above has already used up the first commit's dirty area, so this rectangle
  // alone is left for the next one. It spans (1.5, 2) to (4.5, 6) and is widened to whole pixels:
  // (1, 2) to (5, 6), or 4 by 4.
  LVRenderContextInvalidateRect(c, DXRectMake(1.5, 2, 3, 4));
  Frame frame(tree.context.get());
  EXPECT_EQ(frame.dirty(), LV::Bounds(1, 2, 4, 4));
  // Moving a layer changes the geometry seed; new contents alone do not.
  const uint32_t geometry = LVRenderContextGetGeometrySeed(c);
  // The commit is written out by hand to name the contents group alone. The helper's commit
  // further down moves the layer from x 0 to 5, and the seed must then differ.
  tree.context->will_commit();
  tree.context->set_object(1, Layer::new_layer(), Layer::kGroupContents);
  tree.context->did_commit(true);
  EXPECT_EQ(LVRenderContextGetGeometrySeed(c), geometry);
  tree.commit(1, {DXRectMake(5, 0, 100, 100), 0xFF0000FF, {}, nullptr});
  EXPECT_NE(LVRenderContextGetGeometrySeed(c), geometry);
  void *copy = LVRenderUpdateCopyRegion(frame.ref);
  ASSERT_NE(copy, nullptr);
  DXSReleaseRegion(static_cast<DXSRegionRef>(copy));
}

TEST(RenderContextFunctions, ImagesAndTheirFormats) {
  std::vector<uint8_t> pixels(4 * 64 * 3, 0x80);
  // Static, so that the release callback can count without capturing anything.
  static int released = 0;
  LVRenderImageRef image = LVRenderImageNew(
      0, 4, 3, pixels.data(), 64, [](void *, void *) { ++released; }, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(LVRenderImageGetWidth(image), 4u);
  EXPECT_EQ(LVRenderImageGetHeight(image), 3u);
  LVRenderDXImageRef dx = LVRenderImageCopyDXImage(image);
  ASSERT_NE(dx, nullptr);
  EXPECT_EQ(dx->width(), 4u);
  // The image goes out to a DX image and back into a second render image. The pixels may be let go
  // only when the whole chain is released, so the count is read after the last release and must be
  // exactly one.
  LVRenderImageRef back = LVRenderImageNewWithDXImage(dx, nullptr, false);
  EXPECT_NE(back, nullptr);
  LVRenderRelease(back);
  dx->release();
  LVRenderRelease(image);
  EXPECT_EQ(released, 1);
  EXPECT_STREQ(LVRenderImageFormatName(0), "ARGB8888");
  EXPECT_STREQ(LVRenderImageFormatName(1), "BGRA8888");
  // A format number outside the table still gives a printable name, not null.
  EXPECT_STREQ(LVRenderImageFormatName(99), "UNKNOWN");
  EXPECT_EQ(LVRenderImageBitsPerPixel(0), 32);
  EXPECT_EQ(LVRenderImageBitsPerComponent(0), 8);
  EXPECT_TRUE(LVRenderImageHasAlpha(0));
  EXPECT_FALSE(LVRenderImageHasAlpha(2));
  // These two are compared with the internal functions, not with fixed values, so they check only
  // that the exported call passes the format through.
  EXPECT_EQ(LVRenderImageIsNative(0), LV::Render::format_is_native(0));
  EXPECT_EQ(LVRenderImageDXBitmapInfo(1), LV::Render::format_bitmap_info(1));
}

}  // namespace
