// The passes of a commit before anything is sent (layout, display), the
// commit time, commands applied from a layer's "_didCommitLayer:", and a
// commit with no context at all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "helvin/LVDebug.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "platform/runtime/exception.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

// Lays out by counting, and asks once for the layout of `next`.
class ChainLayer : public LVLayer {
  MR_DECLARE_CLASS(ChainLayer, LVLayer)

 public:
  // The record handed to LVLayer is this class's own, which ties the instance to the
  // layoutSublayers method added by MR_DEFINE_CLASS further down.
  ChainLayer() : LVLayer(ChainLayer::classRecord()) {}
  int layouts = 0;
  LVLayer* next = nullptr;
};

// Stands in for layoutSublayers. The width encodes the count: the first layout sets 10, the third
// 30, so a test can tell from a render copy which layout was sent.
void chainLayout(MRObject* self, MRSelector) {
  auto* layer = static_cast<ChainLayer*>(self);
  ++layer->layouts;
  layer->setBounds({{0, 0}, {double(10 * layer->layouts), 5}});
  if (LVLayer* next = layer->next) {
    // Cleared before the request, so one assignment of next leads to one request; later layouts of
    // this layer ask for nothing.
    layer->next = nullptr;
    next->setNeedsLayout();
  }
}

// Displays by counting, noting the thread, and changing its opacity.
class DisplayLayer : public LVLayer {
  MR_DECLARE_CLASS(DisplayLayer, LVLayer)

 public:
  DisplayLayer() : DisplayLayer(DisplayLayer::classRecord()) {}
  // Atomic because the concurrent kind is displayed on a thread other than the one that reads the
  // count.
  std::atomic<int> displays{0};
  std::thread::id thread;

 protected:
  // Lets a subclass pass its own class record; with DisplayLayer's record it would not answer
  // _canDisplayConcurrently.
  explicit DisplayLayer(const MRClass* cls) : LVLayer(cls) {}
};

// The opacity change is the trace a test looks for: finding 0.5 in the render copy shows that
// display ran before the copy was made.
void displayImp(MRObject* self, MRSelector) {
  auto* layer = static_cast<DisplayLayer*>(self);
  ++layer->displays;
  layer->thread = std::this_thread::get_id();
  layer->setOpacity(0.5f);
}

class ConcurrentLayer : public DisplayLayer {
  MR_DECLARE_CLASS(ConcurrentLayer, DisplayLayer)

 public:
  ConcurrentLayer() : DisplayLayer(ConcurrentLayer::classRecord()) {}
};

// Answers _canDisplayConcurrently for both concurrent kinds.
signed char yes(MRObject*, MRSelector) { return 1; }

// Its layout raises, once.
class RaisingLayer : public LVLayer {
  MR_DECLARE_CLASS(RaisingLayer, LVLayer)

 public:
  RaisingLayer() : LVLayer(RaisingLayer::classRecord()) {}
  bool raise = true;
};

// Its display raises, once; the concurrent kind displays on the work queue.
class RaisingDisplayLayer : public LVLayer {
  MR_DECLARE_CLASS(RaisingDisplayLayer, LVLayer)

 public:
  RaisingDisplayLayer() : RaisingDisplayLayer(RaisingDisplayLayer::classRecord()) {}
  std::atomic<bool> raise{true};

 protected:
  explicit RaisingDisplayLayer(const MRClass* cls) : LVLayer(cls) {}
};

class ConcurrentRaisingLayer : public RaisingDisplayLayer {
  MR_DECLARE_CLASS(ConcurrentRaisingLayer, RaisingDisplayLayer)

 public:
  ConcurrentRaisingLayer() : RaisingDisplayLayer(ConcurrentRaisingLayer::classRecord()) {}
};

void raisingDisplay(MRObject* self, MRSelector) {
  // The exchange reads and clears the flag in one step, so a layer raises at most once whichever
  // thread displays it.
  if (static_cast<RaisingDisplayLayer*>(self)->raise.exchange(false))
    MRException::raise("MRGenericException", "display failed");
}

// Raises from the walk itself, after its render copy was applied.
class RaisingCommitLayer : public LVLayer {
  MR_DECLARE_CLASS(RaisingCommitLayer, LVLayer)

 public:
  RaisingCommitLayer() : LVLayer(RaisingCommitLayer::classRecord()) {}
  bool raise = true;
};

// Runs as _didCommitLayer:, in the middle of the walk, so the exception leaves from a point where
// locks are held.
void raisingDidCommit(MRObject* self, MRSelector, LV::Transaction*) {
  auto* layer = static_cast<RaisingCommitLayer*>(self);
  if (!layer->raise) return;
  // Cleared first because raise does not return; otherwise the follow-up commit would fail as
  // well.
  layer->raise = false;
  MRException::raise("MRGenericException", "commit hook failed");
}

// Raises during the layout pass, before anything is sent, unlike raisingDidCommit. The flag is
// again cleared ahead of the raise so that the next commit can succeed.
void raisingLayout(MRObject* self, MRSelector) {
  auto* layer = static_cast<RaisingLayer*>(self);
  if (!layer->raise) return;
  layer->raise = false;
  MRException::raise("MRGenericException", "layout failed");
}

// Notes the commit time its commit ran at, and applies a slot command to
// that commit when it has one.
class NotingLayer : public LVLayer {
  MR_DECLARE_CLASS(NotingLayer, LVLayer)

 public:
  NotingLayer() : LVLayer(NotingLayer::classRecord()) {}
  // Starts at -1, a value that means no commit has been noted yet.
  double time = -1;
  // Zero means there is no command to apply.
  uint32_t slot = 0;
};

// Works while a commit is in progress, when the transaction has a context and that context has an
// open commit. Both are asserted before the time is read through them.
void didCommit(MRObject* self, MRSelector, LV::Transaction* t) {
  auto* layer = static_cast<NotingLayer*>(self);
  ASSERT_NE(t->context, nullptr);
  ASSERT_NE(t->context->commit(), nullptr);
  layer->time = t->context->commit()->time;
  if (layer->slot) {
    LV::commit_command(t->context, 9, layer->slot, MRNumber::numberWithDouble(2).get());
    // Reset so that later commits of the same layer do not apply the command again.
    layer->slot = 0;
  }
}

}  // namespace

// These definitions bind the functions above to selectors. The two concurrent kinds add just
// _canDisplayConcurrently and take display from their parent class, so a serial and a concurrent
// layer run the same display code.
MR_DEFINE_CLASS(RaisingDisplayLayer, LVLayer,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("display"), &raisingDisplay); })
MR_DEFINE_CLASS(ConcurrentRaisingLayer, RaisingDisplayLayer,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("_canDisplayConcurrently"), &yes); })
MR_DEFINE_CLASS(RaisingCommitLayer, LVLayer,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("_didCommitLayer:"), &raisingDidCommit); })
MR_DEFINE_CLASS(RaisingLayer, LVLayer,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("layoutSublayers"), &raisingLayout); })
MR_DEFINE_CLASS(ChainLayer, LVLayer, [](MRClass* cls) { cls->addMethod(MR_SELECTOR("layoutSublayers"), &chainLayout); })
MR_DEFINE_CLASS(DisplayLayer, LVLayer, [](MRClass* cls) { cls->addMethod(MR_SELECTOR("display"), &displayImp); })
MR_DEFINE_CLASS(ConcurrentLayer, DisplayLayer,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("_canDisplayConcurrently"), &yes); })
MR_DEFINE_CLASS(NotingLayer, LVLayer, [](MRClass* cls) { cls->addMethod(MR_SELECTOR("_didCommitLayer:"), &didCommit); })

namespace {

using namespace commit_test;
using CommitPassesTest = LayerTest;

// A local context showing a root layer.
struct LocalContext {
  LV::Context* context = new LV::Context;
  Ref<LV::Render::Context> render;

  // Connects first, then shows the root in a commit of its own, so a test starts with the tree
  // already on the render side. A gtest ASSERT cannot be used in a constructor, so a failed
  // connection is merely recorded here.
  explicit LocalContext(LVLayer* root) {
    EXPECT_TRUE(context->connect_local());
    render = context->retain_render_ctx();
    LVTransaction::begin();
    context->set_layer(root);
    commitAll();
  }
  // Gives up the render reference first, then invalidates the context, then drops the reference
  // that came from new.
  ~LocalContext() {
    render = nullptr;
    context->invalidate();
    context->unref();
  }
};

TEST_F(CommitPassesTest, ALayoutThatAsksForAnotherLayoutIsFollowedInTheSameCommit) {
  Ref<ChainLayer> root = MRMake<ChainLayer>();
  Ref<ChainLayer> sub = MRMake<ChainLayer>();
  LVTransaction::begin();
  root->addSublayer(sub.get());
  commitAll();
  LocalContext shown(root.get());
  ASSERT_TRUE(shown.render);
  // The setup commits may already have laid out both layers, so the counts are compared with these
  // starting values instead of with fixed numbers.
  const int rootBefore = root->layouts;
  const int subBefore = sub->layouts;

  // Created after the setup, so it counts the commit under test and not the earlier ones.
  CommitRecorder commits;
  LVTransaction::begin();
  // Just the root is marked for layout here. The sublayer becomes dirty while the root is being
  // laid out, so the layout pass has to look again before it ends.
  root->next = sub.get();
  root->setNeedsLayout();
  commitAll();

  EXPECT_EQ(root->layouts, rootBefore + 1);
  EXPECT_EQ(sub->layouts, subBefore + 1) << "the layout the root asked for ran in the same commit";
  EXPECT_EQ(commits.commits(), 1);
  LV::Render::Layer* copy = renderLayer(shown.render.get(), sub.get());
  ASSERT_NE(copy, nullptr);
  // If the sublayer had been laid out once before, this is its second layout and the copy must be
  // 20 wide; a copy made too early would still show 10.
  EXPECT_EQ(copy->bounds().size.width, 10.0 * sub->layouts) << "and what it changed was sent with it";
}

TEST_F(CommitPassesTest, DisplayRunsBeforeTheCopiesAndConcurrentLayersDisplayOnTheWorkQueue) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<ConcurrentLayer> concurrent = MRMake<ConcurrentLayer>();
  Ref<DisplayLayer> serial = MRMake<DisplayLayer>();
  Ref<LVLayer> plain = LVLayer::layer();
  LVTransaction::begin();
  root->addSublayer(concurrent.get());
  root->addSublayer(serial.get());
  root->addSublayer(plain.get());
  commitAll();
  LocalContext shown(root.get());
  ASSERT_TRUE(shown.render);
  // Displays from the setup commits are not part of what is measured.
  concurrent->displays = 0;
  serial->displays = 0;

  LVTransaction::begin();
  for (LVLayer* l : {static_cast<LVLayer*>(concurrent.get()), static_cast<LVLayer*>(serial.get()), plain.get()})
    l->setNeedsDisplay();
  commitAll();

  EXPECT_EQ(concurrent->displays, 1);
  EXPECT_EQ(serial->displays, 1);
  // The two thread checks tell the paths apart: the concurrent layer must have left the committing
  // thread, the serial one must have stayed on it.
  EXPECT_NE(concurrent->thread, std::this_thread::get_id());
  EXPECT_EQ(serial->thread, std::this_thread::get_id());
  // What display changed, on either thread, belongs to the same commit.
  for (LVLayer* l : {static_cast<LVLayer*>(concurrent.get()), static_cast<LVLayer*>(serial.get())}) {
    LV::Render::Layer* copy = renderLayer(shown.render.get(), l);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->opacity(), 0.5f);
  }
}

TEST_F(CommitPassesTest, TheTransactionsCommitTimeIsTheCommitTime) {
  Ref<NotingLayer> root = MRMake<NotingLayer>();
  LocalContext shown(root.get());

  LVTransaction::begin();
  // The time is given as a transaction value under the key commitTime, and the root's hook notes
  // what the commit really used.
  LVTransaction::setTransactionValue_forKey(MRNumber::numberWithDouble(1234.5).get(), Str("commitTime").get());
  root->setOpacity(0.25f);
  commitAll();
  EXPECT_EQ(root->time, 1234.5);

  // With no time set, the noted value must fall between two readings of the media clock, one taken
  // before the commit and one after it.
  const double before = LVCurrentMediaTime();
  LVTransaction::begin();
  root->setOpacity(0.75f);
  commitAll();
  EXPECT_GE(root->time, before) << "without one, the media time of the commit";
  EXPECT_LE(root->time, LVCurrentMediaTime());

  // A value that is no number counts as none.
  const double later = LVCurrentMediaTime();
  LVTransaction::begin();
  LVTransaction::setTransactionValue_forKey(Str("soon").get(), Str("commitTime").get());
  root->setOpacity(0.5f);
  commitAll();
  EXPECT_GE(root->time, later);
  EXPECT_FLOAT_EQ(renderLayer(shown.render.get(), root.get())->opacity(), 0.5f);
}

TEST_F(CommitPassesTest, ACommandFromDidCommitLayerJoinsTheCommitInProgress) {
  Ref<NotingLayer> root = MRMake<NotingLayer>();
  LocalContext shown(root.get());
  ASSERT_TRUE(shown.render);
  const uint32_t slot = shown.render->new_slot();
  ASSERT_NE(slot, 0u);
  // The new slot starts empty, so finding something in it later proves that the command was
  // applied.
  EXPECT_FALSE(LV::Render::Context::copy_slot(slot));

  LVTransaction::begin();
  // The hook applies the command when it finds a slot here; the opacity change gives the root
  // something to commit.
  root->slot = slot;
  root->setOpacity(0.25f);
  commitAll();
  EXPECT_TRUE(LV::Render::Context::copy_slot(slot));
  // Outside a commit, nothing happens.
  LV::commit_command(shown.context, 10, slot, nullptr);
  EXPECT_TRUE(LV::Render::Context::copy_slot(slot));
}

TEST_F(CommitPassesTest, ACommitWithNoContextsStillRunsToTheEnd) {
  // A context left over from elsewhere would make this an ordinary commit, so the empty list is a
  // precondition of the test.
  ASSERT_EQ(LV::Context::retain_all_contexts().size(), 0u) << "another test left a context behind";

  const uint32_t before = LVGetTransactionCounter();
  LVTransaction::begin();
  Ref<LVLayer> loose = LVLayer::layer();
  loose->setOpacity(0.5f);
  loose->setNeedsLayout();
  commitAll();
  // The layer belongs to no context, so there is no render copy to look at; the advanced counter
  // is the evidence that the commit went through.
  EXPECT_GT(LVGetTransactionCounter(), before);
}

// Application code that raises during a commit reaches the caller, and
// leaves nothing locked: the next commit goes through.
TEST_F(CommitPassesTest, ALayoutThatRaisesLeavesTheNextCommitWorking) {
  Ref<LVLayer> root = LVLayer::layer();
  LocalContext shown(root.get());
  Ref<RaisingLayer> raising = MRMake<RaisingLayer>();
  // A second context, whose root is set in the failing commit, shows what happens to commands that
  // were queued but not sent.
  LV::Context* other = new LV::Context;
  ASSERT_TRUE(other->connect_local());
  Ref<LV::Render::Context> otherRender = other->retain_render_ctx();
  Ref<LVLayer> otherRoot = LVLayer::layer();
  LVTransaction::begin();
  root->addSublayer(raising.get());
  raising->setNeedsLayout();
  other->set_layer(otherRoot.get());  // a queued command of the failing commit
  EXPECT_THROW(commitAll(), MRException);
  // Still 0, so the queued set_layer did not reach the render side when the layout raised.
  EXPECT_EQ(otherRender->layer_id(), 0u);
  // There may be no current transaction after the exception; if there is one, it must hold no
  // lock.
  if (LV::Transaction* t = LV::Transaction::get()) {
    EXPECT_EQ(t->lock_depth, 0u);
  }

  // Neither addSublayer nor set_layer is repeated here, so the sublayer and the other root checked
  // below can come only from the failed commit.
  LVTransaction::begin();
  root->setOpacity(0.25f);
  raising->setOpacity(0.5f);
  commitAll();
  ASSERT_NE(renderLayer(shown.render.get(), root.get()), nullptr);
  EXPECT_FLOAT_EQ(renderLayer(shown.render.get(), root.get())->opacity(), 0.25f);
  ASSERT_NE(renderLayer(shown.render.get(), raising.get()), nullptr);
  EXPECT_FLOAT_EQ(renderLayer(shown.render.get(), raising.get())->opacity(), 0.5f);
  ASSERT_NE(renderLayer(shown.render.get(), root.get())->sublayers(), nullptr)
      << "the sublayer added in the failed commit goes with the next one";
  EXPECT_EQ(renderLayer(shown.render.get(), root.get())->sublayers()->count(), 1u);
  EXPECT_EQ(otherRender->layer_id(), idOf(otherRoot.get())) << "the failed commit's commands are sent now";
  otherRender = nullptr;
  other->invalidate();
  other->unref();
}

// A display that raises, on a worker thread or on the committing one,
// reaches the caller of the commit; the next commit goes through.
TEST_F(CommitPassesTest, ADisplayThatRaisesReachesTheCallerOnce) {
  Ref<LVLayer> root = LVLayer::layer();
  LocalContext shown(root.get());
  Ref<ConcurrentRaisingLayer> concurrent = MRMake<ConcurrentRaisingLayer>();
  Ref<RaisingDisplayLayer> serial = MRMake<RaisingDisplayLayer>();
  LVTransaction::begin();
  root->addSublayer(concurrent.get());
  root->addSublayer(serial.get());
  concurrent->setNeedsDisplay();
  serial->setNeedsDisplay();
  // Both layers are set to raise, one on a worker and one on this thread, yet the caller sees a
  // single MRException.
  EXPECT_THROW(commitAll(), MRException);

  LVTransaction::begin();
  concurrent->setOpacity(0.5f);
  serial->setOpacity(0.25f);
  // Not wrapped in EXPECT_THROW: an exception from this commit would fail the test, so neither
  // layer may raise again.
  commitAll();
  ASSERT_NE(renderLayer(shown.render.get(), concurrent.get()), nullptr);
  ASSERT_NE(renderLayer(shown.render.get(), serial.get()), nullptr);
  EXPECT_FLOAT_EQ(renderLayer(shown.render.get(), serial.get())->opacity(), 0.25f);
}

// A layer kind that raises while the walk holds the locks: they are all
// given back (the render context's too), and the next commit goes through.
TEST_F(CommitPassesTest, ARaiseInsideTheWalkGivesBackEveryLock) {
  Ref<LVLayer> root = LVLayer::layer();
  LocalContext shown(root.get());
  Ref<RaisingCommitLayer> raising = MRMake<RaisingCommitLayer>();
  LVTransaction::begin();
  root->addSublayer(raising.get());
  EXPECT_THROW(commitAll(), MRException);
  {
    // Would wait forever if the commit kept the render context locked.
    std::thread other([&] {
      shown.render->lock();
      shown.render->unlock();
    });
    // The lock is tried from another thread because the committing thread might be able to
    // re-enter a lock it still held. The join returns once that thread has taken and released it.
    other.join();
  }
  LVTransaction::begin();
  raising->setOpacity(0.5f);
  commitAll();
  ASSERT_NE(renderLayer(shown.render.get(), raising.get()), nullptr);
  EXPECT_FLOAT_EQ(renderLayer(shown.render.get(), raising.get())->opacity(), 0.5f);
}

}  // namespace
