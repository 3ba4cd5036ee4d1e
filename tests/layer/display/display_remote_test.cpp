// A layer drawn by its delegate in another process: the render server of
// this process receives its backing store as shared memory and shows
// exactly the delegate's pixels; a second display redraws into the same
// shared buffers. A buffer the server maps that turns volatile is told to
// the server with the next commit.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>
#include <cstring>
#include <string>
#include <thread>

#include "helvin/LVMediaTime.h"
#include "helvin/LVRenderServer.h"
#include "layer/commit/context.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/shmem.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/objects/notification.h"
#include "server/backing_store/backing_store.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/display/display_test_support.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/pipe_io.h"

namespace {

using display_test::PaintDelegate;

struct Report {
  uint32_t context_id;
  uint64_t layer_id;
  uint32_t step;
};

// The client process: a layer whose delegate paints a red rectangle, shown
// by a context of the server published under the name; after each commit
// it tells the parent and waits for its word.
int client(const std::string& name, int out, int in) {
  Ref<MRDictionary> options =
      MRDictionary::dictionaryWithPairs({{Str("port_name").get(), MRString::stringWithUTF8String(name.c_str()).get()}});
  auto* context = new LV::Context(options.get());
  if (!context->connect_remote()) return 10;
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  delegate->rect = DXRectMake(10, 5, 20, 10);
  Ref<LVLayer> layer = LVLayer::layer();
  LVTransaction::begin();
  layer->setBounds(DXRectMake(0, 0, 40, 30));
  layer->setDelegate(delegate.get());
  layer->setNeedsDisplay();
  context->set_layer(layer.get());
  commit_test::commitAll();
  LV::Context::synchronize();
  if (delegate->draws != 1) return 11;
  Report report{context->client_id(), commit_test::idOf(layer.get()), 1};
  if (!pipe_io::write_all(out, &report, sizeof report)) return 12;
  char go = 0;
  if (!pipe_io::read_all(in, &go, 1)) return 13;
  // Only a stripe is redrawn; the rest comes forward in shared memory.
  delegate->rgb[0] = 0;
  delegate->rgb[2] = 1;
  delegate->rect = DXRectMake(0, 0, 40, 30);
  LVTransaction::begin();
  layer->setNeedsDisplayInRect(DXRectMake(0, 0, 40, 2));
  commit_test::commitAll();
  LV::Context::synchronize();
  report.step = 2;
  if (!pipe_io::write_all(out, &report, sizeof report)) return 14;
  if (!pipe_io::read_all(in, &go, 1)) return 15;
  context->invalidate();
  context->unref();
  return 0;
}

// The picture of the render layer's contents once it is there.
std::string waitForPicture(uint32_t context_id, uint64_t layer_id, const std::string& wanted) {
  std::string last = "no render context";
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (Ref<LV::Render::Context> render = LV::Render::Context::context_by_id(context_id)) {
      std::lock_guard<LV::Render::Context> lock(*render);
      auto* copy = static_cast<LV::Render::Layer*>(render->lookup_object(layer_id, LV::Render::kTypeLayer));
      LV::Render::Object* contents = copy ? copy->contents() : nullptr;
      if (contents && contents->type() == LV::Render::kTypeImage) {
        auto* image = static_cast<LV::Render::Image*>(contents);
        last = display_test::picture(image, 40, 30);
        // The pixels are the client's shared memory, not a copy.
        if (!image->shmem()) last = "not shared memory";
        if (last == wanted) return last;
      } else {
        last = "no contents";
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return last;
}

TEST(LayerDisplayRemote, ADelegatesPixelsReachAServerInAnotherProcess) {
  ASSERT_TRUE(LVRenderServerStart());
  const std::string name = "hvtest.display." + std::to_string(getpid());
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  const pipe_io::Child forked = pipe_io::fork_client(client, name);
  ASSERT_GT(forked.pid, 0);
  const pid_t child = forked.pid;
  const int from_child = forked.from_child, to_child = forked.to_child;

  Report report{};
  ASSERT_TRUE(pipe_io::read_all(from_child, &report, sizeof report));
  const std::string first = display_test::expectedPicture(40, 30, DXRectMake(10, 5, 20, 10));
  EXPECT_EQ(waitForPicture(report.context_id, report.layer_id, first), first);
  char go = 1;
  ASSERT_TRUE(pipe_io::write_all(to_child, &go, 1));

  ASSERT_TRUE(pipe_io::read_all(from_child, &report, sizeof report));
  EXPECT_EQ(report.step, 2u);
  std::string second = first;
  for (size_t row = 28; row < 30; ++row) second.replace(row * 41, 40, std::string(40, 'B'));
  EXPECT_EQ(waitForPicture(report.context_id, report.layer_id, second), second);
  ASSERT_TRUE(pipe_io::write_all(to_child, &go, 1));

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(from_child);
  close(to_child);
}

// A kernel that makes memory volatile when asked.
bool purgeable(void*, size_t, bool, bool* was_discarded) {
  *was_discarded = false;
  return true;
}

struct Seen {
  std::mutex lock;
  std::vector<void*> blocks;
};

void sawVolatile(void* object, void* info, void*) {
  auto* seen = static_cast<Seen*>(info);
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->blocks.push_back(object);
}

TEST(LayerDisplayRemote, ABufferTheServerMapsTellsItWhenItTurnsVolatile) {
  ASSERT_TRUE(LVRenderServerStart());
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{Str("port_number").get(), MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto* context = new LV::Context(options.get());
  ASSERT_TRUE(context->connect_remote());
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  Ref<LVLayer> layer = LVLayer::layer();
  LVTransaction::begin();
  layer->setBounds(DXRectMake(0, 0, 40, 40));
  layer->setDelegate(delegate.get());
  layer->setNeedsDisplay();
  context->set_layer(layer.get());
  commit_test::commitAll();
  LV::Context::synchronize();
  // A second display draws into a new buffer; the first becomes the back.
  LVTransaction::begin();
  layer->setNeedsDisplayInRect(DXRectMake(0, 0, 4, 4));
  commit_test::commitAll();
  LV::Context::synchronize();
  auto* store = static_cast<LVBackingStore*>(layer->contents());
  ASSERT_TRUE(LVBackingStoreIsBackingStore(store));
  ASSERT_TRUE(store->back);
  LV::Render::Shmem* back = store->back.get();
  ASSERT_TRUE(back->owner());  // it was sent

  Seen seen;
  LV::Render::add_observer(LV::Render::kNotificationShmemVolatilityChanged, nullptr, &sawVolatile, &seen, false);
  LV::Render::set_purgeable_control(&purgeable);
  const double now = LVCurrentMediaTime();
  LVBackingStoreCollect(now);
  LVBackingStoreCollect(now + 0.4);
  LV::Render::set_purgeable_control(nullptr);
  EXPECT_TRUE(back->is_volatile());
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.blocks, std::vector<void*>{back});  // this side's post
  }
  // The next commit carries the news to the server, which posts it for its
  // block of the same memory (in this process the server finds the very
  // block it was sent).
  LVTransaction::begin();
  commit_test::commitAll();
  LV::Context::synchronize();
  LV::Render::remove_observer(LV::Render::kNotificationShmemVolatilityChanged, nullptr, &sawVolatile, &seen);
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.blocks, (std::vector<void*>{back, back}));
  }
  context->invalidate();
  context->unref();
}

}  // namespace
