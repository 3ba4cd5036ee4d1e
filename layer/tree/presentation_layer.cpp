// Presentation copies and copies at a time.

#include "layer/tree/presentation_layer.h"

#include <vector>

#include "layer/animation/animation.h"
#include "layer/animation/layer_animation.h"
#include "layer/model/media_timing.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_geometry.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "toolkit/hash_table.h"

namespace {

// Taken out of the flags a copy inherits, so that the copy of a visible layer does not itself
// count as visible.
constexpr uint32_t kLVLayerFlagVisible = 0x40000;

// Makes the table on first use, in the transaction's own heap. The result can be null, and both
// callers check for it.
x_hash_table* ensureTable(x_hash_table** table, LV::Transaction* t) {
  if (!*table) *table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, t->shared->heap, t->shared->hash_pool());
  return *table;
}

// A new copy of the model's class sharing the given state record.
Ref<LVLayer> makeCopy(LVLayer* model, LV::Transaction* t, _LVLayerState* state, uint32_t kind) {
  // Made from the model's own class, so that a subclass's copy keeps its overrides. An instance
  // that is not a layer gives null.
  Ref<MRObject> object = model->isa()->createInstance();
  auto* copy = dynamic_cast<LVLayer*>(object.get());
  if (!copy) return nullptr;
  Ref<LVLayer> result(copy);
  LVLayerSetModelLayer(copy, t, model);
  // The shared record gains its reference before the copy points to it; the record that the new
  // instance came with is released in exchange.
  state->refcount.fetch_add(1, std::memory_order_relaxed);
  LVLayerStateRelease(copy->ivars.state.exchange(state, std::memory_order_acq_rel));
  // Making the instance may have given it a state of its own for the
  // transaction: the copy writes into a private copy of the shared record
  // on its first change, never into the shared record itself.
  LVLayerStateRelease(copy->ivars.previous_state);
  copy->ivars.previous_state = nullptr;
  // A copy is a root of no tree of its own: its superlayer is found
  // through its model (LVLayerGetCopySuperlayer), never through a parent
  // link the copy does not have.
  copy->ivars.parent.store(0, std::memory_order_release);
  copy->ivars.flags.store((LVLayerGetFlags(model) | kind | kLVLayerFlagRoot) & ~kLVLayerFlagVisible,
                          std::memory_order_release);
  // Sent last, so that a subclass's initialiser already finds the copy with its state, flags and
  // link to the model in place.
  const MRSelector init = MR_SELECTOR("initWithLayer:");
  if (copy->respondsToSelector(init)) MRSend<void>(static_cast<MRObject*>(copy), init, static_cast<MRObject*>(model));
  return result;
}

// Gives back the reference that LVLayerGetPresentationLayer leaked into the table.
void releaseCopy(void*, void* value, void*) { static_cast<LVLayer*>(value)->release(); }

}  // namespace

LVLayer* LVLayerGetModelLayer(LVLayer* layer, LV::Transaction* t) {
  if (!layer || (LVLayerGetFlags(layer) & kLVLayerFlagFinalizing)) return nullptr;
  if (LVLayerIsModel(layer)) return layer;
  // With no transaction or no copy table a copy comes back as itself. The tree link functions
  // below recognise this by model == copy and answer null.
  if (!t || !t->shared->copies) return layer;
  LV::TransactionLock lock(t);
  return static_cast<LVLayer*>(x_hash_table_lookup(t->shared->copies, layer, nullptr));
}

void LVLayerSetModelLayer(LVLayer* copy, LV::Transaction* t, LVLayer* model) {
  LV::TransactionLock lock(t);
  if (x_hash_table* table = ensureTable(&t->shared->copies, t)) x_hash_table_insert(table, copy, model);
}

void LVLayerForgetCopy(LVLayer* copy, LV::Transaction* t) {
  if (!t || !t->shared->copies) return;
  LV::TransactionLock lock(t);
  // A stale entry would give a later layer at the same address the wrong model.
  x_hash_table_remove(t->shared->copies, copy);
}

void LVLayerFreePresentationCopies(LV::Transaction* t) {
  // The table is unhooked before its copies are released, so that code run by a release cannot
  // look up a copy that is going away. The copy table stays until afterwards, because copies being
  // destroyed take themselves out of it.
  x_hash_table* presentation = t->shared->presentation;
  t->shared->presentation = nullptr;
  if (presentation) {
    x_hash_table_foreach(presentation, &releaseCopy, nullptr);
    x_hash_table_free(presentation);
  }
  if (x_hash_table* copies = t->shared->copies) {
    t->shared->copies = nullptr;
    x_hash_table_free(copies);
  }
}

LVLayer* LVLayerGetPresentationLayer(LVLayer* layer, LV::Transaction* t) {
  if (!t) return nullptr;
  LVLayer* model = LVLayerGetModelLayer(layer, t);
  if (!model || !(LVLayerGetFlags(model) & kLVLayerFlagCommitted)) return nullptr;
  LV::TransactionLock lock(t);
  // One copy per model and transaction: repeated calls return the same object, and the lock covers
  // both the lookup and the later insert.
  if (t->shared->presentation)
    if (auto* cached = static_cast<LVLayer*>(x_hash_table_lookup(t->shared->presentation, model, nullptr)))
      return cached;
  // The previous state, where there is one, goes before the current one, so changes made in the
  // open transaction do not show in the copy.
  _LVLayerState* state = model->ivars.previous_state ? model->ivars.previous_state : LVLayerGetState(model);
  Ref<LVLayer> copy = makeCopy(model, t, state, kLVLayerFlagPresentation);
  if (!copy) return nullptr;
  if (_LVLayerAnimation* list = LVLayerGetAnimations(model)) {
    double time = t->shared->time();
    // If the time cannot be converted into the model's time, the copy keeps the plain state values
    // without animations.
    if (LVLayerConvertTimeBetweenLayers(&time, nullptr, model)) {
      for (_LVLayerAnimation* e = list; e; e = e->next)
        if (e->flags & kLVEntryCommitted) e->animation->applyForTime(time, copy.get(), model);
    }
    // Follows the loop because applying an animation writes into the copy.
    LVLayerSetFlags(copy.get(), kLVLayerFlagReadOnly);
  }
  x_hash_table* table = ensureTable(&t->shared->presentation, t);
  if (!table) return nullptr;
  // This reference now belongs to the table. The caller gets a borrowed pointer, good until
  // LVLayerFreePresentationCopies unless it takes its own reference.
  LVLayer* result = copy.leak();
  x_hash_table_insert(table, model, result);
  return result;
}

LVLayer* LVLayerGetLayerAtTime(LVLayer* layer, LV::Transaction* t, double time, bool convert, bool forDrawing) {
  if (!layer || !layer->ivars.animations || !t) return layer;
  LV::TransactionLock lock(t);
  Ref<LVLayer> copy;
  bool converted = false;
  for (_LVLayerAnimation* e = LVLayerGetAnimations(layer); e; e = e->next) {
    if (e->flags & (kLVEntryRemoved | kLVEntrySuperseded)) continue;
    if (forDrawing && (e->flags & kLVEntryCommitted) && !(e->flags & kLVEntryClient)) continue;
    Ref<LV::Render::Timing> timing;
    if (e->flags & kLVEntryCommitted) {
      // A committed entry carries its fixed timing; for the others it has to be worked out from
      // the animation object below.
      timing = Ref<LV::Render::Timing>(e->timing);
    } else {
      LVAnimation* a = e->animation;
      // A begin time of zero means not yet set: the animation starts now, in the layer's time. The
      // read-only flag is lifted just for the assignment, and the begin time is marked
      // provisional.
      if (a->beginTime() == 0) {
        double begin = t->shared->time();
        if (LVLayerConvertTimeBetweenLayers(&begin, nullptr, layer)) {
          LVAnimationSetFlags(a, kLVAnimationReadOnly, 0);
          a->setBeginTime(begin);
          LVAnimationSetFlags(a, kLVAnimationReadOnly | kLVAnimationProvisionalBegin,
                              kLVAnimationReadOnly | kLVAnimationProvisionalBegin);
        }
      }
      LVMediaTimingLockCache();
      timing = LVMediaTimingGetRenderTiming(a);
      LVMediaTimingUnlockCache();
    }
    if (!timing) continue;
    // The conversion overwrites time, so it must happen once at most; it waits until an entry with
    // timing needs it.
    if (!converted) {
      converted = true;
      if (convert && !LVLayerConvertTimeBetweenLayers(&time, nullptr, layer)) return layer;
    }
    // With a begin of 5 and an end of 8, the times 5 and 8 both count as inside. Time 4 needs a
    // backwards fill and time 9 a forwards fill.
    if (timing->begin_time() > time && !timing->fills_backwards()) continue;
    if (timing->end_time() < time && !timing->fills_forwards()) continue;
    if (!copy) {
      // Made for the first animation that applies, so a layer with none in effect costs no copy.
      // Unlike a presentation copy it starts from the current state.
      copy = makeCopy(layer, t, LVLayerGetState(layer),
                      forDrawing ? kLVLayerFlagDrawingCopy : kLVLayerFlagCopyMask);
      if (!copy) return layer;
    }
    // Entries are applied in list order to the same copy, so a later one builds on what earlier
    // ones wrote.
    e->animation->applyForTime(time, copy.get(), layer);
  }
  if (!copy) return layer;
  LVLayerSetFlags(copy.get(), kLVLayerFlagReadOnly);
  return static_cast<LVLayer*>(copy.leak()->autorelease());
}

LVLayer* LVLayer::presentationLayer() { return LVLayerGetPresentationLayer(this, LV::Transaction::ensure()); }
LVLayer* LVLayer::modelLayer() { return LVLayerGetModelLayer(this, LV::Transaction::ensure()); }
LVLayer* LVLayer::layerAtTime(double time) {
  return LVLayerGetLayerAtTime(this, LV::Transaction::ensure(), time, false, false);
}

namespace {

bool isPresentationCopy(const LVLayer* layer) {
  // The whole field is compared because a copy at a time can have all bits of the mask set, and a
  // test for the presentation bit alone would take it for a presentation copy.
  return (LVLayerGetFlags(layer) & kLVLayerFlagCopyMask) == kLVLayerFlagPresentation;
}

}  // namespace

LVLayer* LVLayerGetCopySuperlayer(LVLayer* copy) {
  LV::Transaction* t = LV::Transaction::get();
  LVLayer* model = LVLayerGetModelLayer(copy, t);
  if (!model || model == copy) return nullptr;
  LVLayer* superlayer = LVLayerGetSuperlayer(model);
  if (!superlayer || !isPresentationCopy(copy)) return superlayer;
  return LVLayerGetPresentationLayer(superlayer, t);
}

LVLayerArray* LVLayerGetCopySublayers(LVLayer* copy) {
  LV::Transaction* t = LV::Transaction::get();
  LVLayer* model = LVLayerGetModelLayer(copy, t);
  if (!model || model == copy) return nullptr;
  if (!isPresentationCopy(copy)) return model->ivars.sublayers;
  // The array built below is reused until LVLayerDropPresentationSublayers clears it.
  if (copy->ivars.sublayers) return copy->ivars.sublayers;
  LVLayerArray* own = model->ivars.sublayers;
  if (!own || own->count() == 0) return nullptr;
  std::vector<LVLayer*> shown;
  shown.reserve(own->count());
  // Positions can differ from the model's: for A, B and C with B not yet committed, the copy of C
  // stands at index 1.
  for (size_t i = 0; i < own->count(); ++i)
    if (LVLayer* p = LVLayerGetPresentationLayer(own->layerAtIndex(i), t)) shown.push_back(p);
  // Kept in the copy until it goes (a retaining array).
  copy->ivars.sublayers = new LVLayerArray(shown.data(), shown.size(), true);
  return copy->ivars.sublayers;
}

LVLayer* LVLayerGetCopyMask(LVLayer* copy) {
  LV::Transaction* t = LV::Transaction::get();
  LVLayer* model = LVLayerGetModelLayer(copy, t);
  if (!model || model == copy) return nullptr;
  LVLayer* mask = model->ivars.mask;
  if (!mask || !isPresentationCopy(copy)) return mask;
  return LVLayerGetPresentationLayer(mask, t);
}

void LVLayerDropPresentationSublayers(LVLayer* model, LV::Transaction* t) {
  if (!t || !t->shared->presentation) return;
  auto* copy = static_cast<LVLayer*>(x_hash_table_lookup(t->shared->presentation, model, nullptr));
  if (!copy || !copy->ivars.sublayers) return;
  LVLayerArray* stale = copy->ivars.sublayers;
  // Clearing the field makes the next LVLayerGetCopySublayers build the array anew. The old one is
  // handed to the transaction for release.
  copy->ivars.sublayers = nullptr;
  t->release_object(stale);
}
