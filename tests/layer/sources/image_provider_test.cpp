// Image providers on the client side: geometry, what creation refuses,
// tiles queued before the first commit, signals served largest first,
// clearing the callback while one runs, and providers of a local and of a
// remote context (the remote one asking the render server which tile is
// next).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "layer/commit/context.h"
#include "layer/model/render_value.h"
#include "layer/sources/image_provider.h"
#include "layer/tree/layer.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/pixel_format.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace commit_test;

TEST(ImageProviderGeometry, LevelsAndSizes) {
  // The bias of 2 puts two levels above the image's own size: level 0 is 1000 << 2 = 4000 wide,
  // level 2 is the 1000 itself and level 3 is half of it. The 20 levels asked for come out as 12,
  // which is the 10 that LZAreraProviderMaxLOD gives for this size plus the 2 of bias. Level 12 is
  // therefore one past the last and answers 0.
  LZAreraProviderRef p = LZAreraProviderCreate(1000, 600, 256, 256, 20, 2, 0, 0.25);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LZAreraProviderGetLODCount(p), 12u);
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 0), 4000u);
  EXPECT_EQ(LZAreraProviderGetLODHeight(p, 0), 2400u);
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 2), 1000u);
  EXPECT_EQ(LZAreraProviderGetLODHeight(p, 2), 600u);
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 12), 0u);
  EXPECT_EQ(LZAreraProviderGetLODScale(p, 12).width, 0);
  EXPECT_EQ(LZAreraProviderGetLODScale(p, 3).width, 0.5);
  EXPECT_EQ(LZAreraProviderMaxLOD(1000, 600), 10u);
  LZAreraProviderRelease(p);
}

// Sizes that have no level, and bias shifts past 32 bits.
TEST(ImageProviderGeometry, ZeroSidesAndLargeShifts) {
  EXPECT_EQ(LZAreraProviderMaxLOD(0, 100), 0u);
  EXPECT_EQ(LZAreraProviderCreate(0, 100, 256, 256, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(LZAreraProviderCreate(100, 100, 0, 256, 1, 0, 0, 0), nullptr);
  LZAreraProviderRef p = LZAreraProviderCreate(100, 100, 64, 64, 40, 36, 0, 0);
  ASSERT_NE(p, nullptr);
  // Shifting a 32-bit value by 36 is undefined in C++ and on common processors acts as a shift by
  // 4, which would give 1600 here. The expected answer for a width that does not fit is 0.
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 0), 0u);   // 100 << 36
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 36), 100u);
  EXPECT_EQ(LZAreraProviderGetLODWidth(p, 3), 0u);   // 100 << 33
  LZAreraProviderRelease(p);
}

// Takes over the caller's reference on the context. The destructor invalidates the context and
// drops that reference while root, a member, is still alive. The constructor commits a bare 512 by
// 512 root, so that a later show only has the contents to change.
struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  LV::Context *context;
  explicit Tree(LV::Context *c) : context(c) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {512, 512}});
    context->set_layer(root.get());
    commitAll();
  }
  ~Tree() {
    context->invalidate();
    context->unref();
  }
  void show(LZAreraProviderRef p) {
    LVTransaction::begin();
    root->setContents(LZAreraProviderGetObject(p));
    commitAll();
  }
};

LV::Context *localContext() {
  auto *c = new LV::Context;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(c->connect_local());
  return c;
}

// A context that has its own render context hands it over directly. The lookup by client id serves
// the remote connection, and it works because the fixture starts the render server inside the test
// process.
Ref<LV::Render::Context> renderContextOf(LV::Context *c) {
  if (Ref<LV::Render::Context> own = c->retain_render_ctx()) return own;
  return LV::Render::Context::context_by_id(c->client_id());
}

// The render side files a provider under the address of its client object, so the pointer widened
// to 64 bits is the key. The result is a bare pointer: callers hold the render context's lock over
// both the lookup and the use. It is null when nothing is filed under the key.
LV::Render::ImageProvider *renderProvider(LV::Render::Context *render, LZAreraProviderRef p) {
  LV::Render::Object *o = render->lookup_object(uint64_t(reinterpret_cast<uintptr_t>(p)), LV::Render::kTypeImageProvider);
  return static_cast<LV::Render::ImageProvider *>(o);
}

// The image takes over the calloc'd pixels and frees them through the callback, so the buffer
// needs no other owner.
Ref<MRObject> tileObject() {
  const size_t rows[1] = {LV::Render::format_rowbytes(1, 4)};
  void *pixels = calloc(1, rows[0] * 4);
  Ref<LV::Render::Image> image =
      LV::Render::Image::new_image(1, 4, 4, 1, nullptr, pixels, rows, [](void *px, void *) { free(px); }, nullptr);
  return LVRenderObject::objectWithRenderObject(image.get());
}

// Runs the main run loop until the predicate holds or about five seconds
// passed.
template <class F>
bool runUntil(F done) {
  // Slices of 0.01 s let the predicate be tested again after each one. The call after the loop
  // catches a condition that came true during the last slice.
  for (int i = 0; i < 500 && !done(); ++i) BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0.01, false);
  return done();
}

class ImageProviderCommit : public LayerTest {};

TEST_F(ImageProviderCommit, TilesSetBeforeTheFirstCommitFollowItsCreate) {
  Tree tree(localContext());
  LZAreraProviderRef p = LZAreraProviderCreate(512, 512, 256, 256, 1, 0, 0, 0.5);
  // Nothing of p has been committed yet, so both tiles wait in the provider. The commit in show
  // sends them after the provider's creation, and the pending count falls from 2 to 0.
  LZAreraProviderSetSubImage(p, 0, 0, 0, tileObject().get(), 0);
  LZAreraProviderSetSubImage(p, 0, 1, 0, tileObject().get(), 0);
  EXPECT_EQ(LZAreraProviderGetPendingCount(p), 2u);
  tree.show(p);
  EXPECT_EQ(LZAreraProviderGetPendingCount(p), 0u);
  Ref<LV::Render::Context> render = renderContextOf(tree.context);
  std::lock_guard<LV::Render::Context> hold(*render);
  LV::Render::ImageProvider *rp = renderProvider(render.get(), p);
  ASSERT_TRUE(rp);
  EXPECT_EQ(rp->fade_duration(), 0.5f);
  LV::Render::FrameInfo frame;
  frame.seed = 1;
  EXPECT_TRUE(rp->copy_subtexture(&frame, 0, 0, 0, 1, nullptr, nullptr));
  EXPECT_TRUE(rp->copy_subtexture(&frame, 0, 1, 0, 1, nullptr, nullptr));
  // The layer shows the provider.
  LV::Render::Layer *layer = renderLayer(render.get(), tree.root.get());
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->contents(), rp);
  LZAreraProviderRelease(p);
}

// The fade travels as 16.16 fixed point: a fade that is not a number is 0,
// one too long for it is the longest it can carry.
TEST_F(ImageProviderCommit, FadesTravelSaturated) {
  struct Case {
    double fade;
    // 0.25 is 16384 / 65536 and arrives exactly, while -3 is clamped to 0. For 1e30,
    // float(INT32_MAX) rounds up to 2147483648, so the expected value is exactly 32768.
    float sent;
  } const cases[] = {{0.25, 0.25f}, {std::nan(""), 0}, {1e30, float(INT32_MAX) / 65536.0f}, {-3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fade);
    Tree tree(localContext());
    LZAreraProviderRef p = LZAreraProviderCreate(64, 64, 32, 32, 1, 0, 0, c.fade);
    tree.show(p);
    Ref<LV::Render::Context> render = renderContextOf(tree.context);
    std::lock_guard<LV::Render::Context> hold(*render);
    LV::Render::ImageProvider *rp = renderProvider(render.get(), p);
    ASSERT_TRUE(rp);
    EXPECT_EQ(rp->fade_duration(), c.sent);
    LZAreraProviderRelease(p);
  }
}

// The count goes up only after the entry is in order, so a thread that polls calls without the
// lock and sees 2 knows that both entries are there.
struct Served {
  std::mutex lock;
  std::vector<LZAreraProviderRef> order;
  std::atomic<int> calls{0};
};

void serve(LZAreraProviderRef p, int32_t, int32_t, int32_t, uint32_t, void *info) {
  auto *s = static_cast<Served *>(info);
  std::lock_guard<std::mutex> hold(s->lock);
  s->order.push_back(p);
  s->calls++;
}

TEST_F(ImageProviderCommit, TheLargestSignalIsServedFirst) {
  Tree tree(localContext());
  Served served;
  // Main-thread providers: one worker, run by the main run loop.
  LZAreraProviderRef five = LZAreraProviderCreate(512, 512, 256, 256, 1, 0, 2, 0);
  LZAreraProviderRef nine = LZAreraProviderCreate(512, 512, 256, 256, 1, 0, 2, 0);
  Ref<LVLayer> second = LVLayer::layer();
  LVTransaction::begin();
  tree.root->addSublayer(second.get());
  tree.root->setContents(LZAreraProviderGetObject(five));
  second->setContents(LZAreraProviderGetObject(nine));
  commitAll();
  LZAreraProviderSetCallback(five, serve, &served);
  LZAreraProviderSetCallback(nine, serve, &served);
  Ref<LV::Render::Context> render = renderContextOf(tree.context);
  {
    std::lock_guard<LV::Render::Context> hold(*render);
    LV::Render::FrameInfo frame;
    frame.seed = 1;
    // Copying a tile that nobody has set is how the render side comes to want it; the callback is
    // later asked for that tile.
    renderProvider(render.get(), five)->copy_subtexture(&frame, 0, 0, 0, 0, nullptr, nullptr);
    renderProvider(render.get(), nine)->copy_subtexture(&frame, 0, 0, 0, 0, nullptr, nullptr);
  }
  // Both signals are sent before the run loop turns, so neither provider has been served yet.
  // Arrival order would give five first; the expected order is nine, five, because 9 is larger
  // than 5.
  LZAreraProviderSignal(uint64_t(reinterpret_cast<uintptr_t>(five)), 5);
  LZAreraProviderSignal(uint64_t(reinterpret_cast<uintptr_t>(nine)), 9);
  // An id that is not listed is ignored.
  LZAreraProviderSignal(12345, 100);
  ASSERT_TRUE(runUntil([&] { return served.calls.load() >= 2; }));
  EXPECT_EQ(served.order[0], nine);
  EXPECT_EQ(served.order[1], five);
  // The callbacks point at served on this stack frame, so they have to be cleared before the
  // function returns.
  LZAreraProviderSetCallback(five, nullptr, nullptr);
  LZAreraProviderSetCallback(nine, nullptr, nullptr);
  LZAreraProviderRelease(five);
  LZAreraProviderRelease(nine);
}

struct Slow {
  std::atomic<bool> started{false}, finished{false};
};

// The 100 ms between the two flags keep the callback running long enough for the test to clear it
// in the middle. Without the pause it could finish first, and the test would show nothing about
// waiting.
void slow_serve(LZAreraProviderRef, int32_t, int32_t, int32_t, uint32_t, void *info) {
  auto *s = static_cast<Slow *>(info);
  s->started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s->finished = true;
}

TEST_F(ImageProviderCommit, ClearingTheCallbackWaitsForOneRunning) {
  Tree tree(localContext());
  LZAreraProviderRef p = LZAreraProviderCreate(512, 512, 256, 256, 1, 0, 0, 0);
  tree.show(p);
  auto *slow = new Slow;
  LZAreraProviderSetCallback(p, slow_serve, slow);
  Ref<LV::Render::Context> render = renderContextOf(tree.context);
  {
    std::lock_guard<LV::Render::Context> hold(*render);
    LV::Render::FrameInfo frame;
    frame.seed = 1;
    renderProvider(render.get(), p)->copy_subtexture(&frame, 0, 1, 1, 0, nullptr, nullptr);
  }
  // This loop only sleeps and never turns the run loop, so the callback has to arrive on another
  // thread. It gives up after 500 waits of 10 ms, about five seconds.
  for (int i = 0; i < 500 && !slow->started; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(slow->started);
  LZAreraProviderSetCallback(p, nullptr, nullptr);
  EXPECT_TRUE(slow->finished);
  delete slow;  // safe once the call returned
  LZAreraProviderRelease(p);
}

class RemoteImageProvider : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(LVRenderServerStart());
  }
};

// The coordinates start at -1 so that an untouched value cannot pass for tile 0.
struct Drawn {
  std::atomic<int> calls{0};
  std::atomic<int32_t> x{-1}, y{-1};
};

// x and y are stored before calls goes up, so a reader that sees a call also sees its coordinates.
// The seed handed in goes back with the tile.
void draw_tile(LZAreraProviderRef p, int32_t level, int32_t x, int32_t y, uint32_t seed, void *info) {
  auto *d = static_cast<Drawn *>(info);
  d->x = x;
  d->y = y;
  LZAreraProviderSetSubImageWithSeed(p, level, x, y, tileObject().get(), 0, seed);
  d->calls++;
}

// The render server signals the client port; a worker asks it which tile
// is next with the routine, draws it and commits it.
TEST_F(RemoteImageProvider, AskTheServerForTheNextTile) {
  // The port number leads the client to the server that SetUp started.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{Str("port_number").get(), MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto *c = new LV::Context(options.get());
  ASSERT_TRUE(c->connect_remote());
  c->client_port();
  Tree tree(c);
  LZAreraProviderRef p = LZAreraProviderCreate(512, 512, 256, 256, 1, 0, 0, 0);
  tree.show(p);
  // The server has applied the commit once it answers.
  LV::Context::synchronize();
  Drawn drawn;
  LZAreraProviderSetCallback(p, draw_tile, &drawn);
  Ref<LV::Render::Context> render = renderContextOf(tree.context);
  ASSERT_TRUE(render);
  {
    std::lock_guard<LV::Render::Context> hold(*render);
    LV::Render::ImageProvider *rp = renderProvider(render.get(), p);
    ASSERT_TRUE(rp);
    LV::Render::FrameInfo frame;
    frame.seed = 1;
    // The tile at (1, 0) does not exist yet, so the copy fails, and that miss is what leads the
    // server to signal the client.
    EXPECT_FALSE(rp->copy_subtexture(&frame, 0, 1, 0, 0, nullptr, nullptr));
  }
  ASSERT_TRUE(runUntil([&] { return drawn.calls.load() >= 1; }));
  EXPECT_EQ(drawn.x.load(), 1);
  EXPECT_EQ(drawn.y.load(), 0);
  // The tile reaches the server with the worker's commit.
  ASSERT_TRUE(runUntil([&] {
    // The lock is taken anew for each try and dropped in between. Holding it across runUntil would
    // keep the render context locked while the worker's commit waits to be applied.
    std::lock_guard<LV::Render::Context> hold(*render);
    LV::Render::FrameInfo frame;
    frame.seed = 2;
    return bool(renderProvider(render.get(), p)->copy_subtexture(&frame, 0, 1, 0, 1, nullptr, nullptr));
  }));
  LZAreraProviderSetCallback(p, nullptr, nullptr);
  LZAreraProviderRelease(p);
}

}  // namespace
