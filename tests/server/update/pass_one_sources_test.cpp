// Pass one's step for contents that change by themselves: an image
// provider asks for frames while its tiles fade in, and an image queue
// runs its frame step at the layer's time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "helvin/LVMediaTime.h"
#include "render/coding/shmem.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/image_queue.h"
#include "render/images/pixel_format.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

Ref<Image> tile() {
  const size_t rows[1] = {format_rowbytes(kFormatBGRA8888, 4)};
  return Image::new_image(kFormatBGRA8888, 4, 4, 1, nullptr, calloc(1, rows[0] * 4), rows,
                          [](void *p, void *) { free(p); }, nullptr);
}

TEST(PassOneSources, AProviderAsksForFramesUntilItsFadeEnds) {
  Tree tree;
  ImageProvider::create(tree.context.get(), 50, 64, 64, 32, 32, 1, 0, 0.5f);
  ImageProvider::set_subimage(tree.context.get(), 50, 0, 0, 0, tile(), 0, 0);
  Object *provider = tree.context->lookup_object(50, kTypeImageProvider);
  ASSERT_TRUE(provider);
  tree.commit(1, {DXRectMake(0, 0, 64, 64), 0, {}, [provider](Layer *l) { l->set_contents(provider); }});
  tree.set_root(1);
  const double now = LVCurrentMediaTime();
  {
    Frame frame(tree.context.get(), now);
    EXPECT_EQ(frame->next_time, now);  // fading in: the next frame at once
  }
  Frame later(tree.context.get(), now + 1);
  EXPECT_GT(later->next_time, now + 1);  // faded in
}

TEST(PassOneSources, AnImageQueueRunsItsFrameStep) {
  Tree tree;
  Ref<Shmem> block = Shmem::new_shmem(queue_block::block_size(2));
  auto *b = static_cast<uint8_t *>(block->data());
  const uint32_t capacity = 2, async = queue_block::kQueueAsync;
  std::memcpy(b + queue_block::kMarkerOffset, &queue_block::kMarker, 4);
  std::memcpy(b + queue_block::kCapacity, &capacity, 4);
  std::memcpy(b + queue_block::kQueueFlags, &async, 4);
  Ref<ImageQueue> queue = ImageQueue::new_queue(block.get());
  tree.commit(1, {DXRectMake(0, 0, 64, 64), 0, {}, [&](Layer *l) { l->set_contents(queue.get()); }});
  tree.set_root(1);
  Frame frame(tree.context.get(), 3);
  // The timing of the next refreshes was written for the producer, and an
  // asynchronous queue asks for the next frame.
  uint32_t entries = 0;
  std::memcpy(&entries, b + queue_block::kRefreshCount, 4);
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(frame->next_time, 3);
}

}  // namespace
