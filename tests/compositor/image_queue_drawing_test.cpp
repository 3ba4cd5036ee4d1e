// A layer whose contents is an image queue: the queued 64 x 64 shared
// surface is shown pixel for pixel by the software rasteriser and by
// OpenGL.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/plexa/plexa.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using namespace LV::Render::queue_block;

// File scope because copy_surface ignores its context pointer and finds the surface here.
PlexaRef gSurface = nullptr;
// A match is returned with an extra retain, so the caller's reference is separate from the one the
// test releases at its end. Any other id gives null.
PlexaRef copy_surface(void *, uint32_t id) { return id == PlexaGetID(gSurface) ? PlexaRetain(gSurface) : nullptr; }
Ref<Texture> copy_texture(void *, uint64_t) { return nullptr; }
const LV::Render::ImageQueueProducer kOps = {copy_texture, copy_surface};

TEST(ImageQueueDrawing, AQueuedSurfaceIsShownPixelForPixel) {
  gSurface = PlexaCreateWithSize(64, 64, 4, 0x42475241);
  auto *pixels = static_cast<uint32_t *>(PlexaGetBaseAddress(gSurface));
  // Row length in pixels, taken from the surface because its rows may be padded beyond 64 pixels.
  // Surface reads and writes step by this, while the rendered pictures are packed at 64.
  const size_t row = PlexaGetBytesPerRow(gSurface) / 4;
  // Each pixel encodes its own position, so a shifted, flipped or scaled picture shows up as
  // differences. At x 1, y 2 the word is 0xFF040840; the largest step, 63 * 4 = 252, still fits in
  // its byte.
  for (uint32_t y = 0; y < 64; y++)
    for (uint32_t x = 0; x < 64; x++) pixels[y * row + x] = 0xFF000000u | (x * 4) << 16 | (y * 4) << 8 | 0x40;
  Ref<LV::Render::Shmem> block = LV::Render::Shmem::new_shmem(block_size(4));
  auto *b = static_cast<uint8_t *>(block->data());
  const uint32_t capacity = 4, kind = kKindPlexa, size = 64, flags = kImageOpaque;
  const uint64_t id = PlexaGetID(gSurface);
  const double time = 0;
  std::memcpy(b + kMarkerOffset, &kMarker, 4);
  std::memcpy(b + kCapacity, &capacity, 4);
  // The block has room for four slots, but one is filled, the first one right after the header.
  uint8_t *slot = b + kHeaderSize;
  // This id is what copy_surface compares with the surface, so it has to be that surface's own.
  std::memcpy(slot + kSlotId, &id, 8);
  std::memcpy(slot + kSlotTime, &time, 8);
  std::memcpy(slot + kSlotWidth, &size, 4);
  std::memcpy(slot + kSlotHeight, &size, 4);
  std::memcpy(slot + kSlotFlags, &flags, 4);
  std::memcpy(slot + kSlotKind, &kind, 4);
  Ref<LV::Render::ImageQueue> queue = LV::Render::ImageQueue::new_queue(block.get());
  // Its address alone serves as the producer's identity; the value is not used.
  static int producer_tag;
  queue->set_producer(&producer_tag, &kOps);

  Tree tree;
  tree.commit(2, {DXRectMake(0, 0, 64, 64), 0, {}, [&](Layer *l) { l->set_contents(queue.get()); }});
  tree.commit(1, {DXRectMake(0, 0, 64, 64), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  const scene_renderers::Picture sw = scene_renderers::draw_software(tree.context.get(), 64, 64);
  ASSERT_EQ(sw.size(), 64u * 64u);
  int differing = 0;
  for (uint32_t y = 0; y < 64; y++)
    for (uint32_t x = 0; x < 64; x++) differing += sw[y * 64 + x] != pixels[y * row + x];
  EXPECT_EQ(differing, 0);
  const scene_renderers::Picture gl = scene_renderers::draw_opengl(tree.context.get(), 64, 64);
  // An empty picture means there is no OpenGL result to compare, so the software check stands
  // alone.
  if (!gl.empty()) {
    differing = 0;
    for (uint32_t y = 0; y < 64; y++)
      for (uint32_t x = 0; x < 64; x++) differing += gl[y * 64 + x] != pixels[y * row + x];
    EXPECT_EQ(differing, 0);
  }
  // Detach before the release: copy_surface reads gSurface, which must not be reached through the
  // queue once the test has given up its reference.
  queue->set_producer(nullptr, nullptr);
  PlexaRelease(gSurface);
}

}  // namespace
