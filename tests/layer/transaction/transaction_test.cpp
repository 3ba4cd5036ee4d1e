// Per-thread transactions, the transaction class, completion and joins.

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helvin/LVTransaction.h"
#include "layer/model/block_object.h"
#include "layer/commit/context_commit.h"
#include "layer/tree/layer.h"
#include "toolkit/layer_atoms.h"
#include "layer/transaction/layer_lock.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/transaction/transaction_continuation.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/number.h"
#include "tests/layer/layer_test_support.h"

namespace {

using TransactionTest = LayerTest;

// currentState reads 0 with nothing open and 2 inside a purely explicit transaction. Later tests
// show the other values: 1 for an implicit transaction, and 4 added while a flush waits. The
// second commit finds no level to close, so the recorder stays at 1.
TEST_F(TransactionTest, ExplicitBeginAndCommit) {
  CommitRecorder recorder;
  EXPECT_EQ(LVTransaction::currentState(), 0u);
  LVTransaction::begin();
  EXPECT_EQ(LVTransaction::currentState(), 2u);
  LVTransaction::commit();
  EXPECT_EQ(LVTransaction::currentState(), 0u);
  EXPECT_EQ(recorder.commits(), 1);
  LVTransaction::commit();  // nothing open: ignored
  EXPECT_EQ(recorder.commits(), 1);
}

// A read searches from the innermost level outwards and falls back to the default. The duration
// goes 0.25 (no level), 1 (set outside, read inside), 2 (set inside), then 1 and 0.25 again as
// each commit drops the values of its level.
TEST_F(TransactionTest, NestedValuesInnermostFirst) {
  EXPECT_EQ(LVTransaction::animationDuration(), 0.25);
  LVTransaction::begin();
  LVTransaction::setAnimationDuration(1);
  LVTransaction::setDisableActions(true);
  LVTransaction::begin();
  EXPECT_EQ(LVTransaction::animationDuration(), 1.0);  // found at the outer level
  LVTransaction::setAnimationDuration(2);
  EXPECT_EQ(LVTransaction::animationDuration(), 2.0);
  EXPECT_TRUE(LVTransaction::disableActions());
  LVTransaction::commit();
  EXPECT_EQ(LVTransaction::animationDuration(), 1.0);
  LVTransaction::commit();
  EXPECT_EQ(LVTransaction::animationDuration(), 0.25);
  EXPECT_FALSE(LVTransaction::disableActions());
}

// A key with a setter of its own and a made-up key share the same by-key access. The made-up key
// gives back the very object stored, while animationDuration is only compared by its number, 3.
TEST_F(TransactionTest, ValuesByKey) {
  LVTransaction::begin();
  LVTransaction::setTransactionValue_forKey(MRNumber::numberWithDouble(3).get(), Str("animationDuration").get());
  EXPECT_EQ(LVTransaction::animationDuration(), 3.0);
  Ref<MRNumber> seven = MRNumber::numberWithInt(7);
  LVTransaction::setTransactionValue_forKey(seven.get(), Str("someKeyOfMine").get());
  Ref<MRObject> read = LVTransaction::transactionValueForKey(Str("someKeyOfMine").get());
  EXPECT_EQ(read.get(), seven.get());
  read = LVTransaction::transactionValueForKey(Str("animationDuration").get());
  ASSERT_TRUE(read);
  EXPECT_EQ(static_cast<MRNumber*>(read.get())->doubleValue(), 3.0);
  // Looking up a name that has no atom yet must not create one. The last atom is noted first and
  // has to be unchanged after the failed read, otherwise reads with arbitrary names would make the
  // atom table grow.
  LVAtom last = LVAtomGetLastAtom();
  EXPECT_FALSE(LVTransaction::transactionValueForKey(Str("noAtomForThisKeyAtAll").get()));
  EXPECT_EQ(LVAtomGetLastAtom(), last);
  LVTransaction::commit();
  EXPECT_FALSE(LVTransaction::transactionValueForKey(Str("someKeyOfMine").get()));
  EXPECT_STREQ(kLVTransactionCommitTime, "commitTime");
}

// Runs the run loop once in the default mode with a timer keeping the mode alive.
void runOneTurn() {
  // Due 1000 seconds ahead, the timer cannot fire in the 0.01 second run, so its empty callback
  // plays no part in the result.
  BQRunLoopTimer* timer = BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1000, 0, 0, [](BQRunLoopTimer*) {});
  BQRunLoop::current()->addTimer(timer, kBQRunLoopDefaultMode);
  BQRunLoop::current()->runInMode(kBQRunLoopDefaultMode, 0.01, false);
  timer->invalidate();
  timer->release();
}

// No commit is called in this test. The one the recorder counts comes from the run loop observer
// that the implicit transaction installed, during the single turn run below.
TEST_F(TransactionTest, ImplicitTransactionCommitsAtTheEndOfTheRunLoopTurn) {
  CommitRecorder recorder;
  Ref<LVLayer> layer = LVLayer::layer();  // the first change opens an implicit transaction
  layer->setOpacity(0.5f);
  EXPECT_EQ(LVTransaction::currentState(), 1u);
  LV::Transaction* t = LV::Transaction::current_record();
  ASSERT_NE(t->observer, nullptr);
  EXPECT_TRUE(t->run_loop->containsObserver(t->observer, kBQRunLoopCommonModes));
  // The event tracking mode is checked apart from the common modes, so that implicit changes are
  // also committed while the loop runs in that mode.
  EXPECT_TRUE(t->run_loop->containsObserver(t->observer, MREventTrackingRunLoopMode));
  runOneTurn();
  EXPECT_EQ(LVTransaction::currentState(), 0u);
  EXPECT_EQ(recorder.commits(), 1);
}

TEST_F(TransactionTest, ObserverJoinsAPrivateModeAndCommitsThroughExplicitLevels) {
  // Opens and closes an implicit transaction before the recorder exists, so this commit is not
  // counted below. The observer is left in place, and the test can show that an existing one is
  // added to a mode it has not met before.
  LV::Transaction::ensure();  // the observer exists from here on
  LV::Transaction::current_record()->commit();
  CommitRecorder recorder;
  struct Probe {
    bool added = false;
    int commits = 0;
  } probe;
  static Probe* current;
  // The callback captures nothing and reaches the local probe through this static pointer, which
  // is valid only while the test runs.
  current = &probe;
  // Due at once with an interval of 0, so it fires once inside the run below and the transaction
  // is opened while the private mode is the running one.
  BQRunLoopTimer* timer = BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent(), 0, 0, [](BQRunLoopTimer*) {
    Ref<LVLayer> layer = LVLayer::layer();  // opens an implicit transaction in the private mode
    LV::Transaction* t = LV::Transaction::current_record();
    current->added = t->run_loop->containsObserver(t->observer, "MyPrivateMode");
    LVTransaction::begin();  // an explicit level inside the implicit one stays open
  });
  BQRunLoop::current()->addTimer(timer, "MyPrivateMode");
  // Once the first timer has fired, this one still waits in the private mode, so the mode is not
  // empty when the turn ends and the observer gets its chance to run.
  BQRunLoopTimer* keep = BQRunLoopTimer::create(BQAbsoluteTimeGetCurrent() + 1000, 0, 0, [](BQRunLoopTimer*) {});
  BQRunLoop::current()->addTimer(keep, "MyPrivateMode");
  BQRunLoop::current()->runInMode("MyPrivateMode", 0.01, false);
  timer->invalidate();
  timer->release();
  keep->invalidate();
  keep->release();
  EXPECT_TRUE(probe.added);
  // The callback left one explicit level without a commit. State 0 and exactly one commit show
  // that the observer closed that level together with the implicit transaction around it.
  EXPECT_EQ(LVTransaction::currentState(), 0u);
  EXPECT_EQ(recorder.commits(), 1);
}

// A flush must not cut through an explicit level that its caller still has open. It is only noted,
// as the 4 in the state, and carried out by the commit that brings the nesting back to 1.
TEST_F(TransactionTest, FlushInsideExplicitLevelsWaitsForThem) {
  CommitRecorder recorder;
  LV::Transaction* t = LV::Transaction::ensure();  // implicit
  LVTransaction::begin();
  LVTransaction::flush();
  EXPECT_EQ(LVTransaction::currentState(), 1u + 4u);
  EXPECT_EQ(recorder.commits(), 0);
  LVTransaction::commit();  // back to nesting 1: commits the implicit transaction
  EXPECT_EQ(recorder.commits(), 1);
  EXPECT_EQ(LVTransaction::currentState(), 0u);
  // The record belongs to the thread and not to one transaction: t was fetched before the first
  // commit, and its flush here commits the transaction opened by this second call.
  LV::Transaction::ensure();
  t->flush();  // nesting 1: now
  EXPECT_EQ(recorder.commits(), 2);
}

// Work queued while a commit runs is given one extra cycle and no more, which keeps a commit that
// always queues new work from looping for ever.
TEST_F(TransactionTest, WorkQueuedDuringACommitGetsOneMoreCycle) {
  CommitRecorder recorder;
  // Both cycles queue a command and a deleted id. The first cycle's work causes the second, but
  // the second cycle's work causes no third, so the count stops at 2.
  recorder.onCommit = [](CommitRecorder* self) {
    if (self->commits() <= 2) LV::Transaction::add_command(9, 0, self->commits(), nullptr);
    LV::Transaction::add_deleted_id(100 + self->commits());
  };
  LVTransaction::begin();
  LV::Transaction::add_command(5, 0, 1, Str("first").get());
  LVTransaction::commit();
  EXPECT_EQ(recorder.commits(), 2);
  // What arrived in the second cycle waits for the next commit.
  EXPECT_TRUE(LV::pending_deletions());
  // With the callback cleared, the next commit queues nothing new. It takes the deletions left
  // over and needs a single cycle, hence 3 commits in all.
  recorder.onCommit = nullptr;
  LVTransaction::begin();
  LVTransaction::commit();
  EXPECT_EQ(recorder.commits(), 3);
  EXPECT_FALSE(LV::pending_deletions());
}

TEST_F(TransactionTest, CommandsAreTakenOldestFirst) {
  struct Seen {
    std::vector<uint64_t> objects;
  } seen;
  static Seen* current;
  current = &seen;
  // The hook has no captures and ignores its info pointer, so it finds the result vector through
  // the static pointer set above.
  LV::Context::CommitHook hook = [](LV::Transaction* t, void*) {
    t->foreach_command(7, [](int32_t, uint64_t object, MRObject*, void*) { current->objects.push_back(object); },
                       nullptr);
  };
  LV::Context::set_commit_hook(hook, nullptr);
  LVTransaction::begin();
  // Objects 1 and 3 are added with 0 and object 2 with 8. The request for 7 in the hook passes
  // over the one with 8 and gives the others in the order they were added: 1, 3.
  for (uint64_t i = 1; i <= 3; ++i) LV::Transaction::add_command(10, i == 2 ? 8 : 0, i, nullptr);
  LVTransaction::commit();
  // The hook must go before the test returns: a later commit would otherwise write through the
  // static pointer into a vector that no longer exists.
  LV::Context::set_commit_hook(nullptr, nullptr);
  EXPECT_EQ(seen.objects, (std::vector<uint64_t>{1, 3}));
}

TEST_F(TransactionTest, FourThreadsEachGetTheirTransaction) {
  // Used twice by each thread: first to have all four transactions open together, then to keep
  // them open until every thread has checked its own mark.
  std::barrier sync(4);
  std::atomic<int> tableUsers{0};
  std::atomic<uint32_t> slotsSeen{0};
  Ref<LVLayer> shared = LVLayer::layer();
  // Creating the shared layer opened an implicit transaction on this thread. It is closed here so
  // that it holds no slot while the four threads take theirs; with it open, more than one of them
  // would end up without a slot in the layer.
  LVTransaction::commit();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      Ref<LVLayer> own = LVLayer::layer();
      LVTransaction::begin();
      own->setOpacity(0.5f);
      LV::Transaction* t = LV::Transaction::current_record();
      sync.arrive_and_wait();  // all four open at once
      shared->setZPosition(1);  // each marks the shared layer in its own word
      EXPECT_NE(*LVLayerTransactionFlagsLocation(shared.get(), t) & kLVWordCommit, 0u);
      // A layer has words for slots 0 to 2 only. The record with slot 3 keeps its marks in a table
      // of its own, so exactly one of the four threads must come through here.
      if (t->slot == 3) {
        EXPECT_NE(t->flags_table, nullptr);
        ++tableUsers;
      } else {
        slotsSeen |= 1u << t->slot;
      }
      sync.arrive_and_wait();
      LVTransaction::commit();
      LVTransaction::commit();  // the implicit one made by the layer's init
      EXPECT_EQ(LVTransaction::currentState(), 0u);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(tableUsers.load(), 1);
  // Slots 0, 1 and 2 set the bits 1, 2 and 4, which together make 7. Two threads sharing a slot
  // would leave a bit missing.
  EXPECT_EQ(slotsSeen.load(), 7u);
  // Each commit clears the word of its own slot, so nothing is left marked for the next
  // transaction that gets the slot.
  for (uint64_t word : shared->ivars.slots) EXPECT_EQ(word, 0u);
  // The slots were given back.
  LVTransaction::begin();
  EXPECT_EQ(LV::Transaction::current_record()->slot, 0u);
  LVTransaction::commit();
}

// The thread ends with an explicit level open and never commits it. Its exit does so, and since
// join waits for the exit, the count can be read right after.
TEST_F(TransactionTest, ThreadExitCommitsAnOpenTransaction) {
  CommitRecorder recorder;
  std::thread([] {
    LVTransaction::begin();
    LVTransaction::setAnimationDuration(5);
  }).join();
  EXPECT_EQ(recorder.commits(), 1);
}

// Each level has its own completion block. The inner level closes first and its block runs first,
// although the outer block was set earlier.
TEST_F(TransactionTest, CompletionBlocksRunInnerFirstOnTheMainQueue) {
  std::vector<std::string> order;
  Ref<LVBlock> outer = LVBlock::blockWithFunction([&] { order.push_back("outer"); });
  Ref<LVBlock> inner = LVBlock::blockWithFunction([&] { order.push_back("inner"); });
  LVTransaction::begin();
  LVTransaction::setCompletionBlock(outer.get());
  LVTransaction::begin();
  LVTransaction::setCompletionBlock(inner.get());
  EXPECT_EQ(LVTransaction::completionBlock(), inner.get());
  LVTransaction::commit();
  LVTransaction::commit();
  EXPECT_TRUE(order.empty());  // they run on the main queue
  DrainMainQueue();
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(TransactionTest, CompletionBlockSetTwiceOrClearedAtItsLevel) {
  int runs = 0;
  Ref<LVBlock> block = LVBlock::blockWithFunction([&] { ++runs; });
  LVTransaction::begin();
  LVTransaction::setCompletionBlock(block.get());
  // The continuation's address serves as its identity: setting the same block again must keep this
  // object, and setting null must remove it from the level, not leave an empty one behind.
  LV::Transaction::Continuation* c = LV::Transaction::current_record()->levels->continuation;
  LVTransaction::setCompletionBlock(block.get());  // the same block: nothing
  EXPECT_EQ(LV::Transaction::current_record()->levels->continuation, c);
  LVTransaction::setCompletionBlock(nullptr);
  EXPECT_EQ(LV::Transaction::current_record()->levels->continuation, nullptr);
  LVTransaction::commit();
  DrainMainQueue();
  EXPECT_EQ(runs, 0);
  // A replaced block never runs; its replacement does.
  int replacements = 0;
  Ref<LVBlock> second = LVBlock::blockWithFunction([&] { ++replacements; });
  LVTransaction::begin();
  LVTransaction::setCompletionBlock(block.get());
  LVTransaction::setCompletionBlock(second.get());
  LVTransaction::commit();
  DrainMainQueue();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(replacements, 1);
}

TEST_F(TransactionTest, CompletionWithoutAnimationsRunsRightAfterTheCommit) {
  int runs = 0;
  LVTransaction::begin();
  // The only reference held here ends with this statement, so the transaction has to keep the
  // block itself until it runs.
  LVTransaction::setCompletionBlock(LVBlock::blockWithFunction([&] { ++runs; }).get());
  // Draining while the level is still open shows that setting a block queues nothing; only the
  // commit does.
  DrainMainQueue();
  EXPECT_EQ(runs, 0);
  LVTransaction::commit();
  DrainMainQueue();
  EXPECT_EQ(runs, 1);
}

TEST_F(TransactionTest, BeginWithoutBlockingLogsOnce) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LVTransaction::beginWithoutBlocking());
  EXPECT_TRUE(LVTransaction::beginWithoutBlocking());
  std::string log = testing::internal::GetCapturedStderr();
  // Both calls opened a level, so both are closed here, ahead of the assertion that could leave
  // the test early.
  LVTransaction::commit();
  LVTransaction::commit();
  const std::string message = "+[LVTransaction beginWithoutBlocking] is obsolete, use +begin instead";
  size_t first = log.find(message);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(message, first + 1), std::string::npos);
}

TEST_F(TransactionTest, ObjectsReleasedUnderTheLockWaitForTheLastUnlock) {
  LV::Transaction* t = LV::Transaction::ensure();
  Ref<MRNumber> n = MRNumber::numberWithDouble(1.5);
  // Count 2: one for the Ref and one that release_object takes over below. With the lock taken
  // twice, the first unlock must leave the count alone and the second bring it to 1.
  n->retain();
  t->lock();
  t->lock();
  t->release_object(n.get());
  t->unlock();
  EXPECT_EQ(n->retainCount(), 2u);
  t->unlock();
  EXPECT_EQ(n->retainCount(), 1u);
  t->unlock();  // an extra unlock is ignored
  EXPECT_EQ(t->lock_depth, 0u);
}

TEST_F(TransactionTest, AWaiterForTheLayerLockSleeps) {
  LVTransaction::lock();
  // Read before the waiter starts, so that any later change of the counter is a sleep that began
  // while this thread held the lock.
  uint64_t sleeps = LV::layer_lock_sleep_count();
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    LVTransaction::lock();
    done = true;
    LVTransaction::unlock();
    LVTransaction::commit();
  });
  while (LV::layer_lock_sleep_count() == sleeps) std::this_thread::yield();
  // The waiter has slept at least once by now and the lock is still held here, so it cannot have
  // got past its own lock call.
  EXPECT_FALSE(done.load());
  LVTransaction::unlock();
  waiter.join();
  EXPECT_TRUE(done.load());
}

// A thread can work within another thread's transaction. Its changes are marked in the owner's
// slot, and only the owner's commit sends them.
TEST_F(TransactionTest, JoinedThreadChangesInsideTheOtherTransaction) {
  CommitRecorder recorder;
  LVTransaction::begin();
  LV::Transaction* owner = LV::Transaction::current_record();
  Ref<LVLayer> layer = LVLayer::layer();
  std::thread([&] {
    // The join lasts as long as this object. The owner's record stays valid throughout, because
    // the owning thread waits for this one before it commits.
    LV::Transaction::Join join(owner);
    layer->setOpacity(0.5f);  // marks in the owner's slot
    EXPECT_EQ(LV::Transaction::current_record()->shared, &owner->own);
    LV::Transaction::current_record()->commit();  // a joined record never commits
  }).join();
  EXPECT_EQ(recorder.commits(), 0);
  EXPECT_NE(layer->ivars.slots[owner->slot] & kLVWordCommit, 0u);
  LVTransaction::commit();
  EXPECT_EQ(recorder.commits(), 1);
  EXPECT_EQ(LVTransaction::currentState(), 0u);
}

}  // namespace

namespace {

TEST_F(TransactionTest, CommittingAClosedRecordLeavesOtherSlotsAlone) {
  CommitRecorder recorder;
  // Makes the thread's record without opening a transaction, so the commit below acts on a closed
  // one.
  LV::Transaction* mine = LV::Transaction::ensure_exists();
  std::atomic<int> phase{0};
  // A plain variable is enough: it is written before phase becomes 1 and read only after this
  // thread has seen that 1.
  uint32_t otherSlot = 99;
  std::thread other([&] {
    LVTransaction::begin();
    otherSlot = LV::Transaction::current_record()->slot;
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    LVTransaction::commit();
  });
  while (phase != 1) std::this_thread::yield();
  mine->commit();  // nothing open here: nothing happens
  EXPECT_EQ(recorder.commits(), 0);
  // If the commit of the closed record had given back a slot it did not own, this transaction
  // could be handed the one the other thread is still using.
  LVTransaction::begin();
  EXPECT_NE(LV::Transaction::current_record()->slot, otherSlot);
  LVTransaction::commit();
  // The other thread spins until it sees 2, so this must come before the join or neither thread
  // would get any further.
  phase = 2;
  other.join();
}

}  // namespace
