// The render side's image queue: its frame step over a block a producer
// wrote, the surfaces it caches, the ids it resolves, its wire record; and
// shared surfaces and pixel buffers as render textures.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "platform/plexa/plexa.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/shmem.h"
#include "render/context/context.h"
#include "render/images/image_queue.h"
#include "render/images/pixel_buffer.h"
#include "render/images/pixel_format.h"
#include "render/images/surface.h"

namespace {

using namespace LV::Render;
using namespace LV::Render::queue_block;

// A block and a producer that hands out the Plexa surfaces it was given.
struct Producer {
  // Both the producer and the queue under test work on this one block, so a slot written by insert
  // after new_queue is seen at the next update.
  Ref<Shmem> shmem;
  std::vector<PlexaRef> surfaces;
  // insert raises this without checking the capacity, so a test may insert no more images than it
  // made slots for. Setting it back to 0 makes the next insert overwrite slot 0.
  uint32_t next_slot = 0;

  explicit Producer(uint32_t capacity) : shmem(Shmem::new_shmem(block_size(capacity))) {
    auto *b = static_cast<uint8_t *>(shmem->data());
    // The header is written with memcpy in this machine's own byte order, so these tests cover the
    // unswapped case alone.
    std::memcpy(b + kMarkerOffset, &kMarker, 4);
    std::memcpy(b + kCapacity, &capacity, 4);
    std::memcpy(b + kCanonicalGeneration, &kNoGeneration, 4);
  }
  ~Producer() {
    // Gives back the creation reference of each surface made by surface(), so tests must not
    // release those themselves.
    for (PlexaRef s : surfaces) PlexaRelease(s);
  }
  PlexaRef surface(uint32_t w, uint32_t h) {
    // The vector keeps the creation reference; the pointer handed out is borrowed and good for as
    // long as the producer lives.
    surfaces.push_back(PlexaCreateWithSize(w, h, 4, 0x42475241));
    return surfaces.back();
  }
  void insert(uint32_t kind, uint64_t id, uint32_t w, uint32_t h, double time, uint32_t flags = 0) {
    uint8_t *s = static_cast<uint8_t *>(shmem->data()) + kHeaderSize + kSlotSize * next_slot++;
    // Clearing first matters when a slot is used again: the state, seed and display count that the
    // queue wrote for the previous image would otherwise stay with the new one. State and
    // generation are not written below and so remain 0.
    std::memset(s, 0, kSlotSize);
    std::memcpy(s + kSlotTime, &time, 8);
    std::memcpy(s + kSlotId, &id, 8);
    std::memcpy(s + kSlotFlags, &flags, 4);
    std::memcpy(s + kSlotWidth, &w, 4);
    std::memcpy(s + kSlotHeight, &h, 4);
    std::memcpy(s + kSlotKind, &kind, 4);
  }
  // The caller gets a reference of its own and must release it. An id that this producer did not
  // make gives nullptr.
  static PlexaRef copy_surface(void *self, uint32_t id) {
    for (PlexaRef s : static_cast<Producer *>(self)->surfaces)
      if (PlexaGetID(s) == id) return PlexaRetain(s);
    return nullptr;
  }
  // No texture is ever handed out here, so images of this producer can be shown only through
  // copy_surface.
  static Ref<Texture> copy_texture(void *, uint64_t) { return nullptr; }
};

const ImageQueueProducer kOps = {Producer::copy_texture, Producer::copy_surface};

FrameInfo frame_at(double time, uint32_t seed) {
  FrameInfo f;
  f.time = time;
  f.seed = seed;
  // Treats every earlier frame as retired, so an image shown in the previous frame may be consumed
  // once a newer one is due: seed 3 retires seed 2. The seed must be at least 1, since 0 − 1 wraps
  // to the largest value.
  f.retired_seed = seed - 1;
  return f;
}

TEST(RenderImageQueue, SameImageKeepsItsTextureAndSeed) {
  Producer p(4);
  PlexaRef s = p.surface(64, 64);
  p.insert(kKindPlexa, PlexaGetID(s), 64, 64, 1.0);
  Ref<ImageQueue> q = ImageQueue::new_queue(p.shmem.get());
  // The queue is given the bare address of p. As p is declared first, it is destroyed after q and
  // the address stays good for the queue's whole life.
  q->set_producer(&p, &kOps);
  q->update(nullptr, nullptr, 1.0, 1, nullptr, 0, frame_at(1.0, 2));
  ASSERT_TRUE(q->texture());
  EXPECT_TRUE(q->flags() & ImageQueue::kFlagNewImage);
  EXPECT_TRUE(q->flags() & ImageQueue::kFlagChanged);
  Texture *shown = q->texture();
  const uint32_t seed = shown->content_seed();
  // Nothing newer is due at 1.01, so the same slot is chosen again although its earlier frame has
  // retired. The image id is unchanged, and neither the texture nor its seed may move.
  q->update(nullptr, nullptr, 1.01, 1, nullptr, 0, frame_at(1.01, 3));
  EXPECT_EQ(q->texture(), shown);
  EXPECT_EQ(shown->content_seed(), seed);
  EXPECT_FALSE(q->flags() & ImageQueue::kFlagNewImage);
  EXPECT_EQ(q->texture_cast(), shown);
}

TEST(RenderImageQueue, SurfacesAreMadeReusedAndExpire) {
  Producer p(8);
  PlexaRef small = p.surface(1280, 720), large = p.surface(1920, 1080);
  Ref<ImageQueue> q = ImageQueue::new_queue(p.shmem.get());
  q->set_producer(&p, &kOps);
  p.insert(kKindPlexa, PlexaGetID(small), 1280, 720, 1.0);
  q->update(nullptr, nullptr, 1.0, 1, nullptr, 0, frame_at(1.0, 2));
  ASSERT_TRUE(q->texture());
  Texture *first = q->texture();
  // The one use is held by the queue's texture. The creation reference that p keeps is not counted
  // as a use, which is why the count can fall to 0 below while p still owns the surface.
  EXPECT_EQ(PlexaGetUseCount(small), 1);

  p.insert(kKindPlexa, PlexaGetID(large), 1920, 1080, 2.0);
  q->update(nullptr, nullptr, 2.0, 1, nullptr, 0, frame_at(2.0, 3));
  ASSERT_TRUE(q->texture());
  EXPECT_NE(q->texture(), first);
  EXPECT_EQ(q->texture()->width(), 1920u);
  EXPECT_TRUE(q->flags() & ImageQueue::kFlagNewImage);
  EXPECT_TRUE(q->flags() & ImageQueue::kFlagChanged);
  Texture *big = q->texture();
  const uint32_t seed = big->content_seed();

  // The same surface and size again: reused, its seed raised.
  p.insert(kKindPlexa, PlexaGetID(large), 1920, 1080, 3.0);
  q->update(nullptr, nullptr, 3.0, 1, nullptr, 0, frame_at(3.0, 4));
  EXPECT_EQ(q->texture(), big);
  // The texture object stays the same, so the raised seed is what shows its users that the pixels
  // are different.
  EXPECT_GT(big->content_seed(), seed);
  // This flag follows the texture, not the image: the third image is new, but it is drawn by the
  // texture that was already showing.
  EXPECT_FALSE(q->flags() & ImageQueue::kFlagChanged);
  // The small surface was not shown for more than 0.5 s: released.
  EXPECT_EQ(PlexaGetUseCount(small), 0);
  // Two images have shown this surface, yet it has one use, because one cached texture serves
  // both.
  EXPECT_EQ(PlexaGetUseCount(large), 1);
}

// Ids of surfaces that nobody sent to this context give no texture, and a
// size the producer wrote must be the surface's own.
TEST(RenderImageQueue, ResolvesOnlySurfacesTheClientSent) {
  PlexaRef foreign = PlexaCreateWithSize(16, 16, 4, 0x42475241);  // lives in this process, never sent
  Producer p(4);
  Ref<ImageQueue> q = ImageQueue::new_queue(p.shmem.get());
  // No producer is set on this queue, so ids have to be resolved through the context given to
  // update. The surface exists in this very process, so a plain lookup by id would find it; the
  // loop checks that this is not enough.
  Ref<Context> context = Ref<Context>::adopt(new Context);
  for (uint32_t kind : {uint32_t(kKindSurface), uint32_t(kKindPlexa)}) {
    // Writing over slot 0 again leaves one candidate image for each pass.
    p.next_slot = 0;
    p.insert(kind, PlexaGetID(foreign), 16, 16, 1.0 + kind);
    // Image time and update time are the same value, so the image is due and a missing texture can
    // come only from the failed lookup.
    q->update(context.get(), context.get(), 1.0 + kind, 1, nullptr, 0, frame_at(1.0 + kind, 10 + kind));
    EXPECT_FALSE(q->texture()) << "kind " << kind;
  }
  // Sent to the context as a surface record: found.
  context->set_object(77, Surface::new_surface(foreign, 0, true), 0);
  p.next_slot = 0;
  p.insert(kKindPlexa, PlexaGetID(foreign), 16, 16, 9);
  q->update(context.get(), context.get(), 9, 1, nullptr, 0, frame_at(9, 20));
  EXPECT_TRUE(q->texture());
  // A size that is not the surface's.
  p.next_slot = 0;
  p.insert(kKindPlexa, PlexaGetID(foreign), 4096, 4096, 10);
  q->update(context.get(), context.get(), 10, 1, nullptr, 0, frame_at(10, 21));
  // The id now resolves, but the slot claims 4096 × 4096 for a surface of 16 × 16, so the image is
  // refused.
  EXPECT_FALSE(q->texture());
  context->destroy();
  // This surface was not made through p.surface, so its creation reference is given back here.
  PlexaRelease(foreign);
}

TEST(RenderImageQueue, NegativeTimeEmptiesTheQueue) {
  Producer p(2);
  PlexaRef s = p.surface(8, 8);
  p.insert(kKindPlexa, PlexaGetID(s), 8, 8, 1);
  Ref<ImageQueue> q = ImageQueue::new_queue(p.shmem.get());
  q->set_producer(&p, &kOps);
  q->update(nullptr, nullptr, 1, 1, nullptr, 0, frame_at(1, 2));
  ASSERT_TRUE(q->texture());
  // Only the queue time is negative; the frame's own time moves on to 2 and the slot still holds
  // its image.
  q->update(nullptr, nullptr, -1, 1, nullptr, 0, frame_at(2, 3));
  EXPECT_FALSE(q->texture());
}

TEST(RenderSurface, PropertiesBecomeTextureFields) {
  struct Case {
    const char *name;
    double h, v;
    float aspect;
  } const cases[] = {{"plain", 2, 1, 2}, {"vertical spacing 0 is malformed", 1, 0, 1}, {"negative", -1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlexaRef plexa = PlexaCreateWithSize(100, 50, 4, 0x42475241);
    Ref<MRMutableDictionary> aspect = MRMutableDictionary::dictionary();
    aspect->setObject(MRNumber::numberWithDouble(c.h).get(), MRString::stringWithUTF8String(kPlexaHorizontalSpacing).get());
    aspect->setObject(MRNumber::numberWithDouble(c.v).get(), MRString::stringWithUTF8String(kPlexaVerticalSpacing).get());
    PlexaSetValue(plexa, kPlexaPixelAspect, reinterpret_cast<BQTypeRef>(aspect.get()));
    Ref<MRMutableDictionary> clean = MRMutableDictionary::dictionary();
    const std::pair<const char *, double> fields[] = {{kPlexaCleanWidth, 80}, {kPlexaCleanHeight, 40},
                                                      {kPlexaCleanHorizontalOffset, 0}, {kPlexaCleanVerticalOffset, 0}};
    for (auto &f : fields)
      clean->setObject(MRNumber::numberWithDouble(f.second).get(), MRString::stringWithUTF8String(f.first).get());
    PlexaSetValue(plexa, kPlexaCleanRect, reinterpret_cast<BQTypeRef>(clean.get()));
    Ref<Surface> s = Surface::new_surface(plexa, 0, false);
    ASSERT_TRUE(s);
    // The aspect is horizontal over vertical spacing, 2 / 1 = 2. The zero and the negative spacing
    // both fall back to 1.
    EXPECT_EQ(s->pixel_aspect(), c.aspect);
    // The clean rectangle is centred because its offsets are 0, so each side loses half the
    // difference: (100 − 80) / 2 = 10 across and (50 − 40) / 2 = 5 down.
    EXPECT_EQ(s->clean_insets()[0], 10);
    EXPECT_EQ(s->clean_insets()[1], 5);
    EXPECT_EQ(s->surface_id(), PlexaGetID(plexa));
    ASSERT_TRUE(s->image());
    EXPECT_EQ(s->image()->format(), uint32_t(kFormatBGRA8888));
  }
}

TEST(RenderPixelBuffer, RenderImagesOfTheirFormats) {
  // Holds exactly 8 rows of 64 bytes, 512 in all, so a ninth row cannot fit.
  Ref<Shmem> block = Shmem::new_shmem(64 * 8);
  Ref<PixelBuffer> yuv = PixelBuffer::new_pixel_buffer(block.get(), 8, 8, 64, 0x32767579, nullptr);
  ASSERT_TRUE(yuv && yuv->image());
  EXPECT_EQ(yuv->image()->format(), 6u);
  EXPECT_TRUE(yuv->flags() & Texture::kFlagOpaque);
  Ref<PixelBuffer> unknown = PixelBuffer::new_pixel_buffer(block.get(), 8, 8, 64, 0x12345678, nullptr);
  // The buffer object is made even for a pixel code with no matching format; only its image is
  // absent, so users have to check image() separately.
  EXPECT_FALSE(unknown->image());
  // Rows past the block's end give no image.
  Ref<PixelBuffer> overrun = PixelBuffer::new_pixel_buffer(block.get(), 8, 9, 64, 0x42475241, nullptr);
  // 9 rows of 64 bytes need 576, and the block has 512.
  EXPECT_FALSE(overrun->image());
  Ref<PixelBuffer> short_rows = PixelBuffer::new_pixel_buffer(block.get(), 32, 2, 16, 0x42475241, nullptr);
  // 32 pixels of 4 bytes need 128 bytes a row, and 16 are given.
  EXPECT_FALSE(short_rows->image());
  ZVPixelBufferRef platform = yuv->retain_zvpixelbuffer();
  ASSERT_NE(platform, nullptr);
  // The platform buffer wraps the block's memory in place, with no copy. The reference returned
  // above belongs to the caller, hence the release below.
  EXPECT_EQ(ZVPixelBufferGetBaseAddress(platform), block->data());
  ZVPixelBufferRelease(platform);
}

TEST(RenderSurface, DrawableTextures) {
  PlexaRef plexa = PlexaCreateWithSize(4, 4, 4, 0x42475241);
  Ref<Surface> s = Surface::new_surface(plexa, 0, false);
  s->bump_content_seed();
  Texture *image = drawable_texture(s.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->type(), kTypeImage);
  // The seed was raised on the surface, not on its image. It has to be carried over, or code that
  // sees just the image would miss the change.
  EXPECT_EQ(image->content_seed(), s->content_seed());
  // This overload takes plain numbers and no PlexaRef, so there are no pixels behind the surface
  // and nothing to draw.
  Ref<Surface> bare = Surface::new_surface(5, 4, 4, 0);
  EXPECT_EQ(drawable_texture(bare.get()), nullptr);
}

}  // namespace
