// C-API contexts and their flush: local and remote contexts, the render
// tree a flush leaves on a server thread and on a server in another
// process (the same as the layer model gives), what a flush sends, and the
// context options.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "layer/c_api/bq_context.h"
#include "layer/c_api/bq_layer_internal.h"
#include "layer/commit/c_api_contexts.h"
#include "layer/commit/commit_resend.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/boquel/runloop.h"
#include "platform/mach/mach.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/animation/animation.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/images/image.h"
#include "render/objects/array.h"
#include "server/backing_store/backing_store.h"
#include "server/render_server.h"
#include "server/render_services.h"
#include "tests/layer/c_api/bq_test_support.h"
#include "tests/layer/pipe_io.h"
#include "tests/layer/c_api/c_api_tree.h"
#include "tests/layer/client_port_check.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/sample_tree.h"

namespace {

using namespace bq_test;
using LV::Render::Server;

// The process id keeps two runs of the tests on one machine from claiming the same service name.
// In process 4711, "process" becomes hvtest.bq.4711.process.
std::string unique_name(const char* what) { return "hvtest.bq." + std::to_string(getpid()) + "." + what; }

// The same tree as c_api_tree.c, built with the layer model. The C API has
// no implicit animations: the model's changes are made without actions, so
// that both trees hold the same.
struct ModelTree : SampleTree {
  // Handed to SampleTree as its commit step, so the shared tree code need not know how changes are
  // committed. The explicit transaction is closed first, and a transaction still current after
  // that is committed too. Otherwise the model's tree could be read before its changes arrive.
  static void commit() {
    LVTransaction::commit();
    if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  }
  void attach(LVContext* context) { SampleTree::attach(context, commit); }
  void change() { SampleTree::change(commit); }
};

// The string and the dictionary are released when the function returns, while the context is
// handed to the caller, who has to release it. A result of null means that the context could not
// be made.
LVBQContextRef remote_context(const std::string& name) {
  Owned n(str(name.c_str()));
  Owned o(options("port_name", n.object));
  return LVBQContextCreate(o.as<BQDictionaryRef>());
}

// A context has two ids here. This one is what LVBQRetainContextWithId and the committing-context
// checks go by, while tree_text and the lookup of render contexts go by client_id, so the two must
// not be mixed.
uint32_t local_id(LVBQContextRef context) { return LVBQContextGetGenericContext(context)->local_id(); }

using BQContextTest = LayerTest;

TEST_F(BQContextTest, ALocalFlushGivesTheTreeTheModelGives) {
  // Null options give a local context, whose render context lives in this process and can be asked
  // for directly.
  LVBQContextRef context = LVBQContextCreate(nullptr);
  ASSERT_TRUE(context);
  EXPECT_TRUE(LVBQContextGetRenderContext(context));
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context), 0);
  Ref<LVContext> model = LVContext::localContext();
  ModelTree here;
  here.attach(model.get());
  const std::string first = tree_text(client_id(context));
  EXPECT_EQ(first, tree_text(model->contextId()));
  // Guards the comparison above: two empty texts would be equal as well, so the text must be shown
  // to hold the root.
  EXPECT_NE(first.find("(name root)"), std::string::npos) << first;

  // Both sides make their change and commit it within these calls, so the texts can be compared at
  // once.
  c_tree_change(&tree, context);
  here.change();
  EXPECT_EQ(tree_text(client_id(context)), tree_text(model->contextId()));
  EXPECT_TRUE(LVBQLayerHasBeenCommitted(tree.badge));

  LVBQContextInvalidate(context);
  model->invalidate();
  c_tree_release(&tree);
  BQRelease(context);
}

// The same through a render server thread of this process.
class BQRemoteTest : public LayerTest {
 protected:
  // An ASSERT that fails here leaves SetUp early with context_ still null. The test body is then
  // skipped, but TearDown still runs, which is why it tests the pointer.
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(LVRenderServerStart());
    // A name of its own for every test: a published name stays taken, and
    // the server it named is stopped at the end of the test.
    static int runs = 0;
    // The counter is static, so it goes on counting across the tests of this process: the first
    // gets a name ending in thread.0, the next thread.1.
    const std::string name = unique_name("thread") + "." + std::to_string(runs++);
    ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
    context_ = remote_context(name);
    ASSERT_TRUE(context_);
  }
  // The server thread is stopped, so that later tests of this process find
  // none: it would receive on every render context's port.
  void TearDown() override {
    // The context goes before the server does, and the base fixture is torn down last, in the
    // reverse order of SetUp.
    if (context_) {
      LVBQContextInvalidate(context_);
      BQRelease(context_);
    }
    LVRenderServerShutdown();
    // Shutting down and having stopped are two steps. Without the wait, the next test could begin
    // while the old thread still runs.
    Server::wait_until_stopped();
    LayerTest::TearDown();
  }
  // Waits until the server has caught up and then looks up its side of the context, which works
  // because the server is a thread of this process and shares its table of contexts. Some tests
  // call it for the wait alone and drop the result.
  Ref<LV::Render::Context> server_side() {
    wait_for_server(context_);
    return LV::Render::Context::context_by_id(client_id(context_));
  }
  LVBQContextRef context_ = nullptr;
};

TEST_F(BQRemoteTest, AFlushReachesTheServerAsTheModelTreeDoes) {
  // A remote context has no render context on the client side, in contrast to the local one in the
  // test above.
  EXPECT_FALSE(LVBQContextGetRenderContext(context_));
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context_), 0);
  Ref<LVContext> model = LVContext::localContext();
  ModelTree here;
  here.attach(model.get());
  // The wait belongs before each reading of the tree: the flush returns on this thread while the
  // server handles the message on its own.
  ASSERT_TRUE(server_side());
  EXPECT_EQ(tree_text(client_id(context_)), tree_text(model->contextId()));

  c_tree_change(&tree, context_);
  here.change();
  ASSERT_TRUE(server_side());
  const std::string shown = tree_text(client_id(context_));
  EXPECT_EQ(shown, tree_text(model->contextId()));
  // Shows that the change itself arrived. Equal texts alone would also result if neither side had
  // changed.
  EXPECT_NE(shown.find("(opacity 0.25)"), std::string::npos) << shown;
  model->invalidate();
  c_tree_release(&tree);
}

// The context's own client port is served on the main run loop, as a
// model context's is: a request with an id no client routine serves is
// answered with the bad-id code once the run loop has handled it, and the
// port goes with the context.
TEST_F(BQRemoteTest, TheClientPortIsServedOnTheMainRunLoop) {
  // The port's name is read before the context is invalidated, as it is needed afterwards to ask
  // what became of the port.
  const mach_port_t port = LVBQContextClientPort(context_);
  test::expect_served_on_main_run_loop(port);

  // TearDown invalidates this context a second time, so invalidating has to be harmless when
  // repeated.
  LVBQContextInvalidate(context_);
  mach_port_type_t type = 0;
  // Two outcomes are fine: the name is unknown to the task, so the call fails, or the name lives
  // on with other rights, such as a send right. What must not remain is the receive right.
  EXPECT_FALSE(mach_port_type(mach_task_self(), port, &type) == KERN_SUCCESS && (type & MACH_PORT_TYPE_RECEIVE))
      << "the receive right goes with the context";
}

TEST_F(BQRemoteTest, AnEmptyFlushSendsNothing) {
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context_), 0);
  Ref<LV::Render::Context> render = server_side();
  ASSERT_TRUE(render);
  // The seed is the measure of messages received: it must stand still over the empty flush and
  // rise by exactly one for the flush with a change. It is read after server_side() has waited, so
  // the commit that attached the tree is already counted.
  const uint32_t seed = render->commit_seed();
  LVBQContextFlush(context_);
  server_side();
  EXPECT_EQ(render->commit_seed(), seed) << "no message for an empty flush";
  LVBQLayerSetOpacity(tree.footer, 0.5f);
  LVBQContextFlush(context_);
  server_side();
  EXPECT_EQ(render->commit_seed(), seed + 1);
  c_tree_release(&tree);
}

TEST_F(BQRemoteTest, RemovingTheRootSendsTheRootIdZeroAndTheDeletions) {
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context_), 0);
  Ref<LV::Render::Context> render = server_side();
  ASSERT_TRUE(render);
  // The starting state is pinned down first: the root's id is set and the badge has a handle.
  // Without this, the zero id and the missing handles at the end would prove nothing.
  EXPECT_EQ(render->layer_id(), LVBQLayerId(tree.root));
  ASSERT_TRUE(render->lookup_handle(LVBQLayerId(tree.badge), false));
  const uint32_t seed = render->commit_seed();

  LVBQContextSetLayer(context_, nullptr);
  // The layers lose their context as soon as the root is taken away, before the flush, and this
  // reaches down to a sublayer. The server learns of it with the flush.
  EXPECT_EQ(LVBQLayerGetContext(tree.badge), nullptr);
  LVBQContextFlush(context_);
  server_side();
  EXPECT_EQ(render->commit_seed(), seed + 1) << "a flush with no root still sends";
  EXPECT_EQ(render->layer_id(), 0u);
  // Sublayers are deleted along with the root, although the call above named no layer at all.
  EXPECT_FALSE(render->lookup_handle(LVBQLayerId(tree.badge), false));
  EXPECT_FALSE(render->lookup_handle(LVBQLayerId(tree.root), false));
  c_tree_release(&tree);
}

TEST_F(BQRemoteTest, AFlushThatCannotBeSentIsLoggedAndInvalidatesTheContext) {
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context_), 0);
  const uint32_t id = local_id(context_);
  // The lookup returns a retained context, so it is released once compared. It also shows that the
  // id does find the context while it is valid, which gives the null result at the end its
  // meaning.
  void* found = LVBQRetainContextWithId(id);
  EXPECT_EQ(found, static_cast<void*>(context_));
  BQRelease(found);

  // Arms one failure for the next send, so it has to come right before the flush under test. The
  // opacity change is needed as well: an empty flush sends nothing and would never meet the
  // failure.
  LV::LVCommitFailNextSend(MACH_SEND_TOO_LARGE);
  LVBQLayerSetOpacity(tree.footer, 0.5f);
  testing::internal::CaptureStderr();
  LVBQContextFlush(context_);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("LVBQContextFlush: unable to send msg"), std::string::npos) << log;
  // A context that failed to send is no longer found by its id, just like one invalidated by hand.
  EXPECT_EQ(LVBQRetainContextWithId(id), nullptr);
  c_tree_release(&tree);
}

// An image of 64 by 64 pixels: more than fits inline, so its pixels cross
// as shared memory.
Ref<DXImage> pattern_image() {
  // The provider is given a bare pointer and no release callback, so the bytes must outlive every
  // image made from them. A static vector does that, and it is filled once, on the first call.
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(64 * 64 * 4);
    // The value wraps at 256: index 36 gives 252 and index 37 gives 259 - 256 = 3. A row is 64 * 4
    // = 256 bytes long, so the pattern starts again with each row.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
  }();
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  return DXImageCreate(64, 64, 8, 32, 64 * 4, space.get(),
                       kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

// Paints 40 by 30 whatever the layer's size is. That fills the footer exactly in the next test,
// and more than covers the 8 by 8 footer of the colour space test.
void fill(LVBQLayerRef, DXContextRef context) {
  const DXRect all = {{0, 0}, {40, 30}};
  DXContextSetRGBFillColor(context, 1, 0, 0, 1);
  DXContextFillRect(context, all);
}

// Images and backing stores reach the server with their pixels, an image
// as the layer model sends it, a backing store's buffer as a shared-memory
// block the context owns from then on.
TEST_F(BQRemoteTest, ContentsReachTheServerWithTheirPixels) {
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context_), 0);
  Ref<LVContext> model = LVContext::localContext();
  ModelTree here;
  here.attach(model.get());
  Ref<DXImage> image = pattern_image();
  LVBQLayerSetContents(tree.badge, image.get());
  LVBQContextFlush(context_);
  LVTransaction::begin();
  // Must stand inside the begun transaction and before setContents: a layer model change could
  // otherwise start an implicit animation, which the C API's tree would not have, and the texts
  // would differ.
  LVTransaction::setDisableActions(true);
  here.badge->setContents(image.get());
  ModelTree::commit();
  ASSERT_TRUE(server_side());
  const std::string shown = tree_text(client_id(context_));
  EXPECT_EQ(shown, tree_text(model->contextId()));
  // Confirms that the image is in the tree with its size, and that the two texts are not equal
  // merely because both lack it.
  EXPECT_NE(shown.find("(contents (image [64 64]"), std::string::npos) << shown;

  LVBQLayerSetBounds(tree.footer, {{0, 0}, {40, 30}});
  LVBQLayerSetDisplayCallback(tree.footer, &fill);
  // Marks the layer only. The callback runs during the flush, so the backing store is there to be
  // fetched after it and not before.
  LVBQLayerSetNeedsDisplay(tree.footer, nullptr);
  LVBQContextFlush(context_);
  auto* store = static_cast<LVBackingStore*>(const_cast<void*>(LVBQLayerGetContents(tree.footer)));
  ASSERT_TRUE(LVBackingStoreIsBackingStore(store));
  LV::Render::Image* front = LVBackingStoreGetRenderImage(store);
  // A front image backed by shared memory is required here, because the ownership check and the
  // server lookup below both start from that block.
  ASSERT_TRUE(front && front->shmem());
  EXPECT_TRUE(LVBQContextOwnsShmem(front->shmem()));
  Ref<LV::Render::Context> render = server_side();
  ASSERT_TRUE(render);
  // The block's id is its address on the client, widened to 64 bits, in the same manner as a
  // layer's id.
  EXPECT_TRUE(render->lookup_object(uint64_t(reinterpret_cast<uintptr_t>(front->shmem())), LV::Render::kTypeShmem))
      << "the block is known to the server by its id";
  // The model's footer was not drawn, so the two trees differ from here on. The text is searched
  // for the 40 by 30 image and not compared.
  EXPECT_NE(tree_text(client_id(context_)).find("(contents (image [40 30]"), std::string::npos);
  model->invalidate();
  c_tree_release(&tree);
}

// A detached layer is deleted on the render side at the next flush, unless
// it was attached again before it.
TEST_F(BQContextTest, DetachedLayersAreDeletedUnlessAttachedAgain) {
  // A local context keeps its render side in this process, so handles can be looked up right after
  // a flush with no wait for a server.
  LVBQContextRef context = LVBQContextCreate(nullptr);
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context), 0);
  auto* render = static_cast<LV::Render::Context*>(LVBQContextGetRenderContext(context));
  ASSERT_TRUE(render->lookup_handle(LVBQLayerId(tree.footer), false));

  LVBQLayerRemoveFromSuperlayer(tree.footer);
  // Index 5 lies beyond the end of the root's list, which holds 2 layers once the footer is back.
  // The layer is inserted all the same.
  LVBQLayerInsertSublayer(tree.root, tree.footer, 5);
  LVBQContextFlush(context);
  EXPECT_TRUE(render->lookup_handle(LVBQLayerId(tree.footer), false)) << "re-attached in time";
  ASSERT_TRUE(render->root_layer()->sublayers());
  // The count guards against both mistakes a removal followed by an insertion could cause: 1 if
  // the footer were lost, 3 if it were entered twice.
  EXPECT_EQ(render->root_layer()->sublayers()->count(), 2u);

  // The same removal with no insertion after it. Now the flush deletes the handle, so it is the
  // state at the flush that counts and not the removal itself.
  LVBQLayerRemoveFromSuperlayer(tree.footer);
  LVBQContextFlush(context);
  EXPECT_FALSE(render->lookup_handle(LVBQLayerId(tree.footer), false));
  EXPECT_FALSE(LVBQLayerGetContext(tree.footer));

  LVBQContextInvalidate(context);
  c_tree_release(&tree);
  BQRelease(context);
}

// Code running inside a flush (a display callback here, image sources in
// general) finds the context being committed through the context
// interface that the layer model offers for all contexts.
uint32_t seen_during_flush = 0;
// Leaves the local id in a global because a display callback returns nothing. 0 records that no
// context was committing.
void look_for_committing_context(LVBQLayerRef, DXContextRef) {
  LV::GenericContext* c = LV::GenericContext::committing_context();
  seen_during_flush = c ? c->local_id() : 0;
}

TEST_F(BQContextTest, AFlushIsTheCommittingContextOfItsThread) {
  LVBQContextRef context = LVBQContextCreate(nullptr);
  LVBQLayerRef root = LVBQLayerCreate(kLVBQLayer);
  // A size above zero and the needs-display mark below are there so that the flush has something
  // to draw and calls the callback.
  LVBQLayerSetBounds(root, {{0, 0}, {4, 4}});
  LVBQLayerSetDisplayCallback(root, &look_for_committing_context);
  LVBQLayerSetNeedsDisplay(root, nullptr);
  LVBQContextSetLayer(context, root);
  // Cleared right before the flush, so that a value found afterwards must come from the callback
  // and not from an earlier step.
  seen_during_flush = 0;
  LVBQContextFlush(context);
  EXPECT_EQ(seen_during_flush, local_id(context));
  // The committing context is set for the length of a flush. If it stayed set, later code on this
  // thread would take the finished commit for one still running.
  EXPECT_EQ(LV::GenericContext::committing_context(), nullptr) << "only during the flush";
  // Comes back retained, hence the release() below. The checks in between show that the interface
  // shared with the layer model leads to the same client id and the same render context as the C
  // calls.
  LV::GenericContext* found = LV::GenericContext::retain_context_with_id(local_id(context));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->client_id(), client_id(context));
  Ref<LV::Render::Context> render = found->retain_render_context();
  EXPECT_EQ(static_cast<void*>(render.get()), LVBQContextGetRenderContext(context));
  found->release();
  LVBQContextInvalidate(context);
  BQRelease(root);
  BQRelease(context);
}

TEST_F(BQContextTest, ANewColourSpaceReachesImagesAndStores) {
  LVBQContextRef context = LVBQContextCreate(nullptr);
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context), 0);
  Ref<DXImage> image = pattern_image();
  LVBQLayerSetContents(tree.badge, image.get());
  LVBQLayerSetBounds(tree.footer, {{0, 0}, {8, 8}});
  LVBQLayerSetDisplayCallback(tree.footer, &fill);
  LVBQLayerSetNeedsDisplay(tree.footer, nullptr);
  // The flush comes before the change of colour space, so the image is already committed and the
  // footer already has its backing store. That makes it possible to see what the new space alone
  // marks as changed.
  LVBQContextFlush(context);
  auto* store = static_cast<LVBackingStore*>(const_cast<void*>(LVBQLayerGetContents(tree.footer)));
  ASSERT_TRUE(LVBackingStoreIsBackingStore(store));

  Owned text(str("not a space"));
  // A string is passed where a colour space belongs. The cast is needed to get it past the
  // compiler, and the call has to recognise the wrong kind at run time.
  LVBQContextSetColorSpace(context, (DXColorSpaceRef)text.object);  // refused
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  LVBQContextSetColorSpace(context, gray.get());
  EXPECT_EQ(LVBQContextGetColorSpace(context), gray.get());
  // The store takes the new space at once, with no flush in between.
  EXPECT_EQ(LVBackingStoreGetColorSpace(store), gray.get());
  std::vector<LVBQLayerRef> changed;
  // Walks the tree and collects the layers whose changes have bit 0x1 set. The lambda captures
  // nothing, so that it can serve as a plain function pointer, and the vector travels through the
  // info argument. The badge must be the one layer found: its image depends on the space, while
  // the footer's store was updated in place.
  LVBQLayerCommit(
      tree.root, [](void* info, LVBQLayerRef l, uint32_t changes) {
        if (changes & 0x1) static_cast<std::vector<LVBQLayerRef>*>(info)->push_back(l);
      },
      &changed);
  ASSERT_EQ(changed.size(), 1u) << "the image's layer is copied again";
  EXPECT_EQ(changed[0], tree.badge);
  LVBQContextInvalidate(context);
  c_tree_release(&tree);
  BQRelease(context);
}

TEST_F(BQContextTest, AnInvalidatedContextIsNotFoundAndIgnoresItsRoot) {
  LVBQContextRef context = LVBQContextCreate(nullptr);
  const uint32_t id = local_id(context);
  void* found = LVBQRetainContextWithId(id);
  ASSERT_EQ(found, static_cast<void*>(context));
  BQRelease(found);
  // After this the context object still exists, as the test holds a reference, but it is out of
  // the lookup and takes no root. The calls below use it in that state on purpose.
  LVBQContextInvalidate(context);
  EXPECT_EQ(LVBQRetainContextWithId(id), nullptr);
  LVBQLayerRef layer = LVBQLayerCreate(kLVBQLayer);
  LVBQContextSetLayer(context, layer);
  EXPECT_EQ(LVBQContextGetLayer(context), nullptr);
  // The refusal has to hold on both sides: a layer that believed itself attached would point to a
  // context that does not hold it.
  EXPECT_EQ(LVBQLayerGetContext(layer), nullptr);
  LVBQContextFlush(context);  // nothing
  BQRelease(layer);
  BQRelease(context);
}

TEST_F(BQContextTest, AnimationsOfOneFlushShareTheirBeginTime) {
  LVBQContextRef context = LVBQContextCreate(nullptr);
  CTree tree{};
  ASSERT_EQ(c_tree_attach(&tree, context), 0);
  // Added to a detached layer, kept until it is attached.
  LVBQLayerRef extra = LVBQLayerCreate(kLVBQLayer);
  Owned key(str("opacity"));
  LVBQAnimationRef fade = LVBQAnimationCreate(kLVBQBasicAnimation);
  LVBQAnimationSetKeyPath(fade, key.as<BQStringRef>());
  LVBQAnimationSetDuration(fade, 2);
  // leak() gives up the Ref's reference and Owned takes it over, so each number is released once,
  // at the end of the test.
  Owned zero(MRNumber::numberWithDouble(0).leak()), one(MRNumber::numberWithDouble(1).leak());
  LVBQAnimationSetFromValue(fade, zero.object);
  LVBQAnimationSetToValue(fade, one.object);
  // One animation object is added to two layers, to extra while it is detached and to the badge
  // while it is attached. Inserting extra before the flush brings both into the same commit.
  LVBQLayerAddAnimation(extra, key.as<BQStringRef>(), fade);
  LVBQLayerAddAnimation(tree.badge, key.as<BQStringRef>(), fade);
  LVBQLayerInsertSublayer(tree.root, extra, 0);
  LVBQContextFlush(context);
  EXPECT_GT(LVBQContextGetLastCommitTime(context), 0);

  auto* render = static_cast<LV::Render::Context*>(LVBQContextGetRenderContext(context));
  LV::Render::Handle* a = render->lookup_handle(LVBQLayerId(extra), false);
  LV::Render::Handle* b = render->lookup_handle(LVBQLayerId(tree.badge), false);
  ASSERT_TRUE(a && b);
  Ref<LV::Render::Array> first = a->copy_animations();
  Ref<LV::Render::Array> second = b->copy_animations();
  ASSERT_TRUE(first && second);
  // Exactly one animation on each layer: the one kept for the detached layer was neither lost nor
  // added a second time on attaching.
  ASSERT_EQ(first->count(), 1u);
  ASSERT_EQ(second->count(), 1u);
  auto* x = static_cast<LV::Render::Animation*>(first->object_at(0));
  auto* y = static_cast<LV::Render::Animation*>(second->object_at(0));
  // Equality without a tolerance is right here, since both times must be the same stamp and not
  // two clock readings close together. No begin time was set on the animation, so the stamp comes
  // from the commit, as the next line confirms.
  EXPECT_EQ(x->timing()->begin_time(), y->timing()->begin_time());
  EXPECT_EQ(x->timing()->begin_time(), LVBQContextGetLastCommitTime(context));

  LVBQContextInvalidate(context);
  BQRelease(fade);
  BQRelease(extra);
  c_tree_release(&tree);
  BQRelease(context);
}

// "port_name" must be a service name and "port_number" a send right of
// this task; "port_number" alone makes a local context.
TEST_F(BQContextTest, PortOptionsAreCheckedBeforeUse) {
  // A number large enough that this task is not expected to hold a right by that name. Alone it
  // does no harm, as without a service name it leads to a local context. Together with a name it
  // must be refused.
  Owned huge(MRNumber::numberWithUnsignedInt(0x7ffffff0u).leak());
  Owned alone(options("port_number", huge.object));
  LVBQContextRef local = LVBQContextCreate(alone.as<BQDictionaryRef>());
  ASSERT_TRUE(local);
  EXPECT_TRUE(LVBQContextGetRenderContext(local));
  BQRelease(local);

  Owned bad_name(str("../../tmp/evil"));
  Owned empty(str(""));
  Owned number(MRNumber::numberWithInt(3).leak());
  // 1.5 has to be refused and not cut down to 1, which could be the name of some other right.
  Owned fraction(MRNumber::numberWithDouble(1.5).leak());
  Owned name(str("hvtest.bq.nowhere"));
  // The dictionaries are created while the array is filled and belong to the test, so the loop
  // releases each one after its case.
  const struct {
    const char* what;
    BQDictionaryRef options;
  } cases[] = {
      {"a path as the name", options("port_name", bad_name.object)},
      {"an empty name", options("port_name", empty.object)},
      {"a number as the name", options("port_name", number.object)},
      {"a number that names no right", options2("port_name", name.object, "port_number", huge.object)},
      {"a fraction as the port", options2("port_name", name.object, "port_number", fraction.object)},
      {"a string as the port", options2("port_name", name.object, "port_number", name.object)},
  };
  for (const auto& c : cases) {
    // The refusal may write to the log. Capturing the stream and dropping the text keeps the
    // test's own output readable.
    testing::internal::CaptureStderr();
    LVBQContextRef context = LVBQContextCreate(c.options);
    testing::internal::GetCapturedStderr();
    // Not a fatal check: the loop goes on to the remaining cases and still releases the options. A
    // context that was made against expectation is released as well.
    EXPECT_EQ(context, nullptr) << c.what;
    if (context) BQRelease(context);
    BQRelease(c.options);
  }
}

// The whole road with the render server in another process.
using pipe_io::ask_tree;
using pipe_io::read_all;
using pipe_io::write_all;

// Runs in the child process and gives the shared serving loop this file's tree_text, so both
// processes write a tree in the same form and the texts can be compared.
int serve(const std::string& name, int requests, int answers) {
  return pipe_io::serve_trees(name, requests, answers, &tree_text);
}

TEST_F(BQContextTest, AFlushReachesAServerInAnotherProcessAsTheModelTreeDoes) {
  // Built before the fork. The name contains the process id, so a child that built its own would
  // register under a name the parent never looks for.
  const std::string name = unique_name("process");
  // One pipe for each direction, both opened before the fork so that the child inherits them.
  int to_server[2], from_server[2];
  ASSERT_EQ(pipe(to_server), 0);
  ASSERT_EQ(pipe(from_server), 0);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  // The child leaves through _exit, so it does not return into the test runner, run the parent's
  // exit handlers or write out buffered output a second time.
  if (server == 0) _exit(serve(name, to_server[0], from_server[1]));
  char ready = 0;
  // Blocks until the child has sent its one byte. The remote context below finds the server by
  // name, so it must not be created before the server has reported ready.
  ASSERT_TRUE(read_all(from_server[0], &ready, 1));

  LVBQContextRef remote = remote_context(name);
  ASSERT_TRUE(remote);
  Ref<LVContext> model = LVContext::localContext();
  CTree there{};
  ASSERT_EQ(c_tree_attach(&there, remote), 0);
  ModelTree here;
  here.attach(model.get());
  // The commit and the question travel by different ways, the one to the render server and the
  // other through a pipe, so a question could overtake the commit. Waiting first puts them in
  // order.
  wait_for_server(remote);
  const std::string first = ask_tree(to_server[1], from_server[0], client_id(remote));
  EXPECT_EQ(first, tree_text(model->contextId()));
  EXPECT_NE(first.find("(name root)"), std::string::npos) << first;

  c_tree_change(&there, remote);
  here.change();
  wait_for_server(remote);
  const std::string second = ask_tree(to_server[1], from_server[0], client_id(remote));
  EXPECT_EQ(second, tree_text(model->contextId()));
  // Both sides failing to change would still give equal texts, so the second answer must also
  // differ from the first.
  EXPECT_NE(second, first);

  LVBQContextInvalidate(remote);
  BQRelease(remote);
  model->invalidate();
  c_tree_release(&there);
  // An id of 0 ends the child's serving loop, in the place where a client id would otherwise be
  // sent. It has to be written before waitpid, or the parent would wait for a child that is itself
  // waiting for a request.
  const uint32_t stop = 0;
  ASSERT_TRUE(write_all(to_server[1], &stop, sizeof stop));
  int status = 0;
  ASSERT_EQ(waitpid(server, &status, 0), server);
  // WEXITSTATUS has a meaning only for a child that exited by itself, so WIFEXITED is tested
  // first. A child killed by a signal fails the check.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent kept the child's ends open too, so it has all four descriptors to close.
  for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]}) close(fd);
}

}  // namespace
