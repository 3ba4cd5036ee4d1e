// The sublayer tree, its errors and what layers learn when they join or
// leave a tree; marking for commit and commit roots.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer/layout/sublayer_enumerator.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/sublayer_tree.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/runtime/exception.h"
#include "tests/layer/layer_test_support.h"

namespace {

using SublayerTreeTest = LayerTest;

// An empty result covers a layer whose sublayers() is null, which is how a layer without sublayers
// reports itself. The pointers hold no references.
std::vector<LVLayer*> children(LVLayer* layer) {
  std::vector<LVLayer*> v;
  if (LVLayerArray* a = layer->sublayers()) {
    for (size_t i = 0; i < a->count(); ++i) v.push_back(a->layerAtIndex(i));
  }
  return v;
}

// Runs `f` and checks the exception it must raise. An empty reason means that only the name is
// compared; an exception of another type is not caught here and fails the test by itself.
template <class F>
void expectRaise(F&& f, const char* name, const std::string& reason) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), name);
    if (!reason.empty()) {
      EXPECT_EQ(e.reason(), reason);
    }
  }
  // The raise has to unwind through whatever lock the operation took. A depth above zero would
  // mean the lock was left held.
  EXPECT_EQ(LV::Transaction::current_record()->lock_depth, 0u);
}

// The references held once the touched layers of the open transaction are
// let go (each layer touched in a transaction is held until its end).
uintptr_t refs(LVLayer* layer) {
  // This commits everything pending, so each call is also a transaction boundary for the code
  // after it.
  LVTransaction::commit();
  return layer->retainCount();
}

std::string desc(const MRObject* o) { return o->description()->UTF8String(); }

TEST_F(SublayerTreeTest, AddInsertAndIndexes) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer(), c = LVLayer::layer();
  root->addSublayer(a.get());
  root->insertSublayer_atIndex(b.get(), 100);  // beyond the count appends
  root->insertSublayer_below(c.get(), b.get());
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{a.get(), c.get(), b.get()}));
  EXPECT_EQ(a->superlayer(), root.get());
  // One reference is the test's own, the other the tree's.
  EXPECT_EQ(refs(a.get()), 2u);
  // A layer loses its root flag on gaining a superlayer, and gets it back on leaving.
  EXPECT_EQ(LVLayerGetFlags(a.get()) & kLVLayerFlagRoot, 0u);
  root->addSublayer(nullptr);  // nil does nothing
  EXPECT_EQ(root->sublayers()->count(), 3u);
  Ref<LVLayer> d = LVLayer::layer();
  root->insertSublayer_above(d.get(), nullptr);  // nil sibling: the end
  EXPECT_EQ(children(root.get()).back(), d.get());
  Ref<LVLayer> e = LVLayer::layer();
  root->insertSublayer_below(e.get(), nullptr);  // nil sibling: the front
  EXPECT_EQ(children(root.get()).front(), e.get());
}

TEST_F(SublayerTreeTest, InsertingAtTheCurrentIndexDoesNothing) {
  Ref<ActionLayer> root = MRMake<ActionLayer>();
  Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer(), c = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  root->addSublayer(c.get());
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  root->addObserver(observer.get(), Str("sublayers").get(), 0, nullptr);
  // The three additions may have run actions, so the record is emptied before the call that must
  // run none.
  root->action->keys.clear();
  root->insertSublayer_atIndex(b.get(), 1);
  EXPECT_EQ(observer->keys.size(), 0u);
  EXPECT_TRUE(root->action->keys.empty());
  // Taking `a` out leaves b and c, so the requested index 3 drops to 2, the end. The move is
  // announced once, not once for the removal and again for the insertion.
  root->insertSublayer_atIndex(a.get(), 3);  // removed, then put at index 2
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{b.get(), c.get(), a.get()}));
  EXPECT_EQ(observer->count("sublayers"), 1);
  EXPECT_EQ(refs(a.get()), 2u);
  root->removeObserver(observer.get(), Str("sublayers").get());
}

TEST_F(SublayerTreeTest, MovingBetweenSuperlayers) {
  Ref<LVLayer> p = LVLayer::layer(), q = LVLayer::layer(), s = LVLayer::layer();
  p->addSublayer(s.get());
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  p->addObserver(observer.get(), Str("sublayers").get(), 0, nullptr);
  q->addObserver(observer.get(), Str("sublayers").get(), 0, nullptr);
  q->addSublayer(s.get());
  // One notice comes from the layer that lost the sublayer and one from the layer that gained it.
  EXPECT_EQ(observer->count("sublayers"), 2);
  EXPECT_EQ(s->superlayer(), q.get());
  EXPECT_EQ(p->sublayers(), nullptr);  // the only sublayer went
  // The count is the same as before the move: the old tree's reference is gone and the new tree's
  // has taken its place.
  EXPECT_EQ(refs(s.get()), 2u);
  p->removeObserver(observer.get(), Str("sublayers").get());
  q->removeObserver(observer.get(), Str("sublayers").get());
  s->removeFromSuperlayer();
  EXPECT_EQ(refs(s.get()), 1u);
  EXPECT_EQ(q->sublayers(), nullptr);
  EXPECT_NE(LVLayerGetFlags(s.get()) & kLVLayerFlagRoot, 0u);
}

TEST_F(SublayerTreeTest, OwnMaskInsertedAsSublayer) {
  Ref<LVLayer> root = LVLayer::layer(), m = LVLayer::layer();
  root->setMask(m.get());
  EXPECT_EQ(root->mask(), m.get());
  // A mask has its layer as superlayer and is held by it, although it is not listed among the
  // sublayers.
  EXPECT_EQ(m->superlayer(), root.get());
  EXPECT_EQ(refs(m.get()), 2u);
  root->addSublayer(m.get());
  // One layer cannot fill both roles, so joining the sublayers empties the mask slot. The count
  // stays at 2 because only one of the two roles holds it at a time.
  EXPECT_EQ(root->mask(), nullptr);
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{m.get()}));
  EXPECT_EQ(refs(m.get()), 2u);
  root->setMask(m.get());  // back from the sublayers
  EXPECT_EQ(root->sublayers(), nullptr);
  EXPECT_EQ(refs(m.get()), 2u);
  root->setMask(nullptr);
  EXPECT_EQ(refs(m.get()), 1u);
}

TEST_F(SublayerTreeTest, SetSublayersReconciles) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer(), c = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  // Clears the pending roots left by the additions, so the check after reordering can only see
  // what setSublayers does.
  LVTransaction::commit();
  root->setSublayers(root->sublayers());  // its own array: nothing
  EXPECT_EQ(root->sublayers()->count(), 2u);
  Ref<MRArray> reordered = MRArray::arrayWithObjects({b.get(), a.get()});
  root->setSublayers(reordered.get());
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{b.get(), a.get()}));
  EXPECT_FALSE(LV::pending_root_contains(a.get()));  // neither unlinked nor relinked
  EXPECT_EQ(refs(a.get()), 3u);  // this test, the tree, the array given
  Ref<MRArray> replaced = MRArray::arrayWithObjects({c.get(), a.get()});
  root->setSublayers(replaced.get());
  // Both arrays hold references to their members; they are let go so that the counts below show
  // the test and the tree alone.
  replaced = nullptr;
  reordered = nullptr;
  // Only the difference is applied: c joins, b leaves, and a stays linked while its index remains
  // 1.
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{c.get(), a.get()}));
  EXPECT_EQ(b->superlayer(), nullptr);
  EXPECT_EQ(refs(b.get()), 1u);
  EXPECT_EQ(refs(c.get()), 2u);
  root->setSublayers(nullptr);
  EXPECT_EQ(root->sublayers(), nullptr);
  EXPECT_EQ(refs(a.get()), 1u);
}

TEST_F(SublayerTreeTest, TreeErrorsCarryTheirReasons) {
  Ref<LVLayer> root = LVLayer::layer(), a = LVLayer::layer(), stranger = LVLayer::layer();
  root->addSublayer(a.get());
  // The full reason is compared, so both descriptions must appear in this order.
  expectRaise([&] { root->replaceSublayer_with(stranger.get(), a.get()); }, "LVLayerInvalid",
              "replaced layer " + desc(stranger.get()) + " is not a sublayer of " + desc(root.get()));
  // Cycles and duplicates are refused before anything changes.
  expectRaise([&] { a->addSublayer(root.get()); }, "LVLayerInvalid", "");
  expectRaise([&] { a->addSublayer(a.get()); }, "LVLayerInvalid", "");
  expectRaise([&] { a->setMask(root.get()); }, "LVLayerInvalid", "");
  Ref<MRArray> twice = MRArray::arrayWithObjects({stranger.get(), stranger.get()});
  expectRaise([&] { a->setSublayers(twice.get()); }, "LVLayerInvalid", "");
  EXPECT_EQ(root->superlayer(), nullptr);
  EXPECT_EQ(a->sublayers(), nullptr);
  EXPECT_EQ(refs(stranger.get()), 3u);  // this test and `twice` twice: nothing taken
  // The array has one element, so index 1 is the first one out of range.
  expectRaise([&] { root->sublayers()->objectAtIndex(1); }, "MRRangeException", "");
  EXPECT_EQ(root->sublayers()->objectAtIndex(0), a.get());
  // A copy is refused by tree operations.
  LVLayerSetFlags(stranger.get(), kLVLayerFlagPresentation);
  expectRaise([&] { root->addSublayer(stranger.get()); }, "LVLayerInvalid",
              "expecting model layer not copy: " + desc(stranger.get()));
  LVLayerClearFlags(stranger.get(), kLVLayerFlagPresentation);
  // Makes `root` visible in context 5, which sets up both refusals: a sublayer cannot be attached
  // on its own, and an attached root cannot join a second context.
  LVLayerSetVisible(root.get(), 5);
  expectRaise([&] { LVLayerSetVisible(a.get(), 5); }, "LVLayerInvalid",
              "layer " + desc(a.get()) + " has a superlayer; so cannot be added to a context");
  expectRaise([&] { LVLayerSetVisible(root.get(), 6); }, "LVLayerInvalid",
              "cannot add layer to one context while visible in another");
  // Context 0 detaches the tree, so `root` is no longer attached when the test lets go of it.
  LVLayerSetVisible(root.get(), 0);
}

TEST_F(SublayerTreeTest, ReplaceSublayer) {
  Ref<LVLayer> root = LVLayer::layer(), a = LVLayer::layer(), b = LVLayer::layer(), n = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  root->replaceSublayer_with(a.get(), n.get());
  // The new layer takes over index 0 from the one it replaces and is not appended.
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{n.get(), b.get()}));
  EXPECT_EQ(refs(a.get()), 1u);
  EXPECT_EQ(refs(n.get()), 2u);
  Ref<LVLayer> m = LVLayer::layer(), m2 = LVLayer::layer();
  root->setMask(m.get());
  // Replacing also accepts the mask as the old layer, and the new one becomes the mask, not a
  // sublayer.
  root->replaceSublayer_with(m.get(), m2.get());
  EXPECT_EQ(root->mask(), m2.get());
  EXPECT_EQ(refs(m2.get()), 2u);
  EXPECT_EQ(refs(m.get()), 1u);
  // A null replacement amounts to removal.
  root->replaceSublayer_with(b.get(), nullptr);
  EXPECT_EQ(children(root.get()), (std::vector<LVLayer*>{n.get()}));
  EXPECT_EQ(refs(b.get()), 1u);
}

// Keeps each visibility notice in order, so a repeated or missing one shows up; the base records
// the action keys alongside.
class VisibilityLayer : public ActionLayer {
  MR_DECLARE_CLASS(VisibilityLayer, ActionLayer)

 public:
  VisibilityLayer() = default;
  void layerDidBecomeVisible(bool visible) override { seen.push_back(visible); }
  std::vector<bool> seen;
};
MR_DEFINE_CLASS(VisibilityLayer, ActionLayer)

TEST_F(SublayerTreeTest, AttachingAndDetachingATree) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<VisibilityLayer> child = MRMake<VisibilityLayer>();
  root->addSublayer(child.get());
  // Empties the pending roots, so finding `root` among them later is the work of attaching it.
  LVTransaction::commit();
  LVLayerSetVisible(root.get(), 7);
  EXPECT_EQ(LVLayerContextId(root.get()), 7u);
  EXPECT_TRUE(LVLayerIsVisible(child.get()));
  EXPECT_EQ(child->seen, (std::vector<bool>{true}));
  EXPECT_EQ(child->action->keys.back(), "onOrderIn");
  EXPECT_TRUE(LV::pending_root_contains(root.get()));
  // The id is set on the root; from a sublayer it is found by way of its ancestors.
  EXPECT_EQ(LVLayerAncestorContextId(child.get()), 7u);
  LVTransaction::commit();
  child->removeFromSuperlayer();  // a root again: of its old tree's context, invisible
  // The context id and visibility part ways here: the removed layer still names context 7 but no
  // longer counts as visible.
  EXPECT_EQ(LVLayerContextId(child.get()), 7u);
  EXPECT_FALSE(LVLayerIsVisible(child.get()));
  EXPECT_EQ(child->action->keys.back(), "onOrderOut");
  EXPECT_TRUE(LV::pending_root_contains(child.get()));
  LVTransaction::commit();
  LVLayerSetVisible(root.get(), 0);
  EXPECT_FALSE(LVLayerIsVisible(root.get()));
}

TEST_F(SublayerTreeTest, MarkingStopsEarlyAndRegistersRoots) {
  Ref<LVLayer> root = LVLayer::layer(), mid = LVLayer::layer(), leaf = LVLayer::layer();
  root->addSublayer(mid.get());
  mid->addSublayer(leaf.get());
  LVTransaction::commit();
  LV::Transaction* t = LV::Transaction::ensure();
  // Sets the first bit on the leaf and the second on its ancestors, up to the root.
  LVLayerMark(leaf.get(), t, kLVWordDisplay, kLVWordDisplayBelow);
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(root.get(), t) & kLVWordDisplayBelow);
  *LVLayerTransactionFlagsLocation(root.get(), t) &= ~uint64_t(kLVWordDisplayBelow);
  // The root's bit was removed by hand. As the leaf already has its own bit, marking ends there
  // and the root's bit does not come back.
  LVLayerMark(leaf.get(), t, kLVWordDisplay, kLVWordDisplayBelow);  // the leaf has it: stop there
  EXPECT_FALSE(*LVLayerTransactionFlagsLocation(root.get(), t) & kLVWordDisplayBelow);
  // A detached tree registers no root; attached, it does.
  LVLayerMark(leaf.get(), t, kLVWordCommit, kLVWordCommit);
  EXPECT_FALSE(LV::pending_root_contains(root.get()));
  LV::Transaction::current_record()->commit();
  // Attaching marks layers by itself, so the next commit closes that work before marking is tried
  // again.
  LVLayerSetVisible(root.get(), 3);
  LV::Transaction::current_record()->commit();
  // What a commit walk does for the layers it sent.
  for (LVLayer* l : {root.get(), mid.get(), leaf.get()}) LVLayerClearFlags(l, kLVLayerFlagCommit);
  // The earlier pointer belongs to a transaction that has been committed, so a current one must be
  // fetched.
  t = LV::Transaction::ensure();
  LVLayerMark(leaf.get(), t, kLVWordCommit, kLVWordCommit);
  EXPECT_TRUE(LV::pending_root_contains(root.get()));
  LV::Transaction::current_record()->commit();
  LVLayerSetVisible(root.get(), 0);
}

TEST_F(SublayerTreeTest, PendingWorkMovesIntoTheTransactionAndBack) {
  Ref<LVLayer> root = LVLayer::layer(), child = LVLayer::layer();
  root->addSublayer(child.get());
  // The request is noted in the open transaction, in the child's word and as a bit in the root's
  // word.
  child->setNeedsLayout();
  LV::Transaction* t = LV::Transaction::current_record();
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(root.get(), t) & kLVWordLayoutBelow);
  t->commit();  // nothing laid out: folded back
  EXPECT_TRUE(LVLayerGetFlags(child.get()) & kLVLayerFlagLayout);
  // The ancestors' bits return to the layers as well, so a later pass can still find its way down
  // to the child.
  EXPECT_TRUE(LVLayerGetFlags(root.get()) & kLVLayerFlagLayoutBelow);
  t = LV::Transaction::ensure();
  // Asking for the word is what moves the pending flags over: the layout bit is now in the
  // transaction and gone from the layer, so it lives in one place at a time.
  uint64_t word = *LVLayerTransactionFlagsLocation(child.get(), t);
  EXPECT_TRUE(word & kLVWordLayout);
  EXPECT_FALSE(LVLayerGetFlags(child.get()) & kLVLayerFlagLayout);
  t->commit();
  EXPECT_TRUE(LVLayerGetFlags(child.get()) & kLVLayerFlagLayout);
}

TEST_F(SublayerTreeTest, TouchingAFinalisingLayerRaises) {
  Ref<LVLayer> layer = LVLayer::layer();
  // Closes the transaction the layer may already be part of, so the access below has to take it in
  // anew.
  LVTransaction::commit();
  LVLayerSetFlags(layer.get(), kLVLayerFlagFinalizing);
  // The text before the pointer is 53 characters long, which leaves ample room for a 64-bit
  // address in hexadecimal.
  char expected[96];
  std::snprintf(expected, sizeof expected, "attempting to modify layer that is being finalized - %p",
                static_cast<void*>(layer.get()));
  expectRaise([&] { LVLayerTransactionFlagsLocation(layer.get(), LV::Transaction::ensure()); }, "LVLayerFinalized",
              expected);
  LVLayerClearFlags(layer.get(), kLVLayerFlagFinalizing);
}

TEST_F(SublayerTreeTest, FlippedContentsFollowTheTree) {
  Ref<LVLayer> root = LVLayer::layer(), child = LVLayer::layer(), grandchild = LVLayer::layer();
  child->addSublayer(grandchild.get());
  root->setGeometryFlipped(true);
  // Each geometry flip on the way up reverses the result, so one flip means flipped and two cancel
  // out.
  EXPECT_TRUE(root->contentsAreFlipped());
  child->setGeometryFlipped(true);
  EXPECT_TRUE(child->contentsAreFlipped());
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  grandchild->addObserver(observer.get(), Str("contentsAreFlipped").get(), 0, nullptr);
  root->addSublayer(child.get());  // flipped under flipped: not flipped
  EXPECT_FALSE(child->contentsAreFlipped());
  EXPECT_TRUE(grandchild->contentsAreFlipped() == false);
  // Before the move the grandchild had one flip above it, its parent's; now it has two. Its value
  // went from true to false, which is one change and one notice.
  EXPECT_EQ(observer->count("contentsAreFlipped"), 1);
  grandchild->removeObserver(observer.get(), Str("contentsAreFlipped").get());
  child->removeFromSuperlayer();  // a new root keeps its flag
  // A layer with its own flip and no superlayer reported true earlier in this test. Here the value
  // worked out under `root` stays, as leaving a tree does not work it out again.
  EXPECT_FALSE(child->contentsAreFlipped());
}

TEST_F(SublayerTreeTest, DestroyingATreeDetachesItAndQueuesItsDeletion) {
  Ref<LVLayer> child = LVLayer::layer();
  {
    Ref<LVLayer> root = LVLayer::layer();
    root->addSublayer(child.get());
    // The open transaction holds the layers it touched, so without this commit `root` would
    // outlive the block and nothing would be destroyed yet.
    LVTransaction::commit();
  }
  // The child is still held by the test, so it survives its superlayer and must not keep pointing
  // to it.
  EXPECT_EQ(child->superlayer(), nullptr);
  EXPECT_TRUE(LV::pending_deletions());
  LVTransaction::commit();
  EXPECT_EQ(refs(child.get()), 1u);
  EXPECT_FALSE(LV::pending_deletions());
}

TEST_F(SublayerTreeTest, LayerArrayCopiesAndGrowth) {
  Ref<LVLayer> root = LVLayer::layer();
  std::vector<Ref<LVLayer>> layers;
  // Nine layers leave the array with a capacity of 16, so it has spare room at the end.
  for (int i = 0; i < 9; ++i) {
    layers.push_back(LVLayer::layer());
    root->addSublayer(layers.back().get());
  }
  LVLayerArray* array = root->sublayers();
  EXPECT_EQ(array->capacity(), 16u);
  uint64_t mutations = array->mutations();
  Ref<MRObject> copy = array->copy();
  auto* copied = static_cast<MRArray*>(copy.get());
  EXPECT_EQ(copied->count(), 9u);
  // The three references are those of the vector, the tree and the copy.
  EXPECT_EQ(refs(layers[0].get()), 3u);  // the copy holds its own references
  copy = nullptr;
  layers[4]->removeFromSuperlayer();
  // Taking out one layer counts as a single mutation, even though the four layers behind it move
  // down.
  EXPECT_EQ(array->mutations(), mutations + 1);
  EXPECT_EQ(array->capacity(), 16u);  // never shrinks
  Ref<MRArray> enumerated = root->sublayerEnumerator()->allObjects();
  EXPECT_EQ(enumerated->count(), 8u);
  MRObject* out[2];
  array->getObjects_range(out, 7, 1);
  // With layers[4] gone, layers[5] to layers[8] sit at indexes 4 to 7, so the last one is found at
  // 7.
  EXPECT_EQ(out[0], layers[8].get());
  // The range is a start and a length: 7 + 2 = 9 goes past the count of 8. It is checked against
  // the count and not the capacity of 16.
  expectRaise([&] { array->getObjects_range(out, 7, 2); }, "MRRangeException", "");
}

}  // namespace
