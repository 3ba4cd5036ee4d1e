// Adding, removing and listing the animations of a layer, and the delivery
// of their delegates' start and stop callbacks on the main thread.

#include "layer/animation/layer_animation.h"

#include "layer/animation/transition.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <unordered_set>
#include <vector>

#include "layer/animation/animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/transition.h"
#include "layer/tree/layer.h"
#include "layer/model/media_timing.h"
#include "layer/transaction/callback_timer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_continuation.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/presentation_layer.h"
#include "layer/tree/layer_marking.h"
#include "helvin/LVAnimation.h"
#include "platform/razador/array.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "toolkit/layer_atoms.h"

namespace {

// Keeps each layer's animations as a linked list of entries ordered by begin time, and queues
// their delegate callbacks. Adding copies the animation, fills gaps from the current transaction
// and links an entry; removing unlinks it or only flags it, depending on its state. Retired
// entries and due callbacks go to process-wide lists under the transaction lock.
// LVLayerRunAnimationCallbacks later takes those lists, frees the entries and calls the delegates
// once its lock scope has ended.
std::atomic<uint32_t> g_add_counter{0};

// The callback lists, under the global layer lock; each newest first.
// Never destroyed, like the other process-wide lists: what is still queued
// when the process exits stays reachable instead of being cut loose by a
// destructor while the main thread may still deliver it.
std::vector<LVAnimation*>& g_stop_list = *new std::vector<LVAnimation*>;        // retained
// Each pointer in the start and stop lists owns one reference, taken when it is queued and
// released after its callback.
std::vector<LVAnimation*>& g_start_list = *new std::vector<LVAnimation*>;       // retained
// These entries are already unlinked from their layer; their contents are released when the
// callbacks run.
std::vector<_LVLayerAnimation*>& g_free_list = *new std::vector<_LVLayerAnimation*>;  // entries to free
// Layers that have entries but are not in a visible tree.
std::unordered_set<LVLayer*>& g_non_visible = *new std::unordered_set<LVLayer*>;

using Continuation = LV::Transaction::Continuation;

_LVLayerAnimation* newEntry() { return new _LVLayerAnimation{}; }

// The begin time of the render timing once committed, else the
// animation's own.
double entryBeginTime(const _LVLayerAnimation* e) {
  // The order of a list depends on this value, so it must be read the same way for the new entry
  // and for those already linked.
  return e->timing ? e->timing->begin_time() : e->animation->beginTime();
}

MRSelector startSelector() { return MR_SELECTOR("animationDidStart:"); }
MRSelector stopSelector() { return MR_SELECTOR("animationDidStop:finished:"); }

bool implements(MRObject* delegate, MRSelector sel) { return delegate && delegate->respondsToSelector(sel); }

// Runs one delegate callback; what it raises is logged and delivery goes
// on with the next one.
template <class Fn>
void deliver(Fn&& fn) {
  // Only these two exception families are caught; anything else passes through to the caller.
  try {
    fn();
  } catch (const MRException& e) {
    MRLog("Lumavis: ignoring exception: %s: %s", e.name(), e.reason());
  } catch (const std::exception& e) {
    MRLog("Lumavis: ignoring exception: %s", e.what());
  }
}

void sendStart(LVAnimation* a) {
  // The delegate is asked for at delivery time, and a missing one or one without the method is
  // passed over quietly.
  MRObject* delegate = a->delegate();
  if (implements(delegate, startSelector())) MRSend<void>(delegate, startSelector(), static_cast<MRObject*>(a));
}

void sendStop(LVAnimation* a, bool finished) {
  MRObject* delegate = a->delegate();
  if (implements(delegate, stopSelector()))
    MRSend<void>(delegate, stopSelector(), static_cast<MRObject*>(a), finished);
}

// Entries are kept on the model layer, so a call made on another kind of layer is redirected. The
// result can be null.
LVLayer* modelOf(LVLayer* layer, LV::Transaction* t) {
  return LVLayerIsModel(layer) ? layer : LVLayerGetModelLayer(layer, t);
}

void markAnimationsChanged(LVLayer* layer, LV::Transaction* t) {
  LVLayerMark(layer, t, kLVWordContextChanged | kLVWordTiming | kLVWordCommit, kLVWordTiming | kLVWordCommit);
}

}  // namespace

void LVLayerSetAnimations(LVLayer* layer, _LVLayerAnimation* list) {
  const bool had = layer->ivars.animations != nullptr;
  layer->ivars.animations = list;
  if (LVLayerIsVisible(layer)) return;
  if (list && !had) g_non_visible.insert(layer);
  if (!list && had) g_non_visible.erase(layer);
}

void LVLayerAnimationsVisibilityChanged(LVLayer* layer, bool visible) {
  // A layer without animations has nothing to settle while hidden, so it is not put in the set.
  if (!layer->ivars.animations) return;
  if (visible) {
    g_non_visible.erase(layer);
  } else {
    g_non_visible.insert(layer);
  }
}

void LVLayerAddAnimation(LVLayer* layer, LVAnimation* animation, const MRString* key) {
  if (!layer || !animation) return;
  // Drawn before the checks below, so a call that adds nothing still uses up a number. Relaxed
  // order is enough: the numbers need only be distinct and rising.
  const uint32_t sequence = g_add_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  Ref<MRString> generated;
  // A layer has one transition at a time: a new one replaces the last.
  if (animation->isKindOfClass(LVTransition::classRecord())) {
    static Ref<MRString> transition_key = MRString::stringWithUTF8String("transition");
    key = transition_key.get();
  }
  // The layer's address and the sequence number make a key of its own for each unnamed add, so two
  // adds without a key do not replace each other.
  if (!key) {
    char text[64];
    std::snprintf(text, sizeof text, "%p-%d", static_cast<void*>(layer), int(sequence));
    generated = MRString::stringWithUTF8String(text);
    key = generated.get();
  }
  // From here on only the copy is changed and linked; the caller's object stays as it was and can
  // be added again.
  Ref<MRObject> copied = animation->copy();
  auto* copy = static_cast<LVAnimation*>(copied.get());
  if (!copy) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LVLayer* model = modelOf(layer, t);
  if (!model) return;

  // The transaction's delegate only fills a gap; one set on the animation wins.
  MRObject* txDelegate = nullptr;
  if (!copy->delegate() && t->get_value(lv_atom::animationDelegate, kLVValueRetainedPointer, &txDelegate) &&
      txDelegate)
    copy->setDelegate(txDelegate);
  // A quarter of a second applies unless the transaction names a duration. setDefaultDuration gets
  // the result, and the check below reads what the animation made of it.
  double duration = 0.25;
  double txDuration = 0;
  if (t->get_value(lv_atom::animationDuration, kLVValueDouble, &txDuration)) duration = txDuration;
  copy->setDefaultDuration(duration);
  // Written as a negation so that NaN is caught together with zero and negative durations.
  if (!(copy->duration() > 0)) {
    // Never added: the delegate hears of its start and its end at once.
    deliver([&] { sendStart(copy); });
    deliver([&] { sendStop(copy, true); });
    return;
  }
  // Unlike the delegate, a timing function set on the transaction replaces the animation's own.
  MRObject* function = nullptr;
  if (t->get_value(lv_atom::animationTimingFunction, kLVValueRetainedPointer, &function) && function)
    copy->setTimingFunction(static_cast<LVMediaTimingFunction*>(function));
  // Lets the key double as the target: a property animation without a key path, added under
  // "opacity", animates opacity.
  if (auto* property = dynamic_cast<LVPropertyAnimation*>(copy); property && !property->keyPath())
    property->setKeyPath(key);
  // Comes after the setters above because the copy counts as read-only from here on.
  LVAnimationSetFlags(copy, kLVAnimationReadOnly, kLVAnimationReadOnly);

  LV::Render::KeyPath path = 0;
  LV::Render::key_path_set(&path, key);
  LV::TransactionLock lock(t);
  _LVLayerAnimation* entry = nullptr;
  bool metKey = false;
  // Walking by the address of each link lets the head and inner entries be unlinked by the same
  // assignment.
  _LVLayerAnimation** link = reinterpret_cast<_LVLayerAnimation**>(&model->ivars.animations);
  for (_LVLayerAnimation** p = link; *p; p = &(*p)->next) {
    _LVLayerAnimation* e = *p;
    if (!LV::Render::key_path_equal(&e->key_path, &path)) continue;
    metKey = true;
    // An uncommitted entry with no callbacks or continuation outstanding can go at once, and its
    // record is used again for the new animation. Others with the same key stay linked, marked
    // superseded, and key lookups skip them.
    if (!(e->flags & kLVEntryCommitted) && !e->callback_flags && !e->continuation) {
      *p = e->next;
      LVLayerScheduleStopCallback(e);
      LVLayerFreeAnimation(e, false);
      entry = e;
      break;
    }
    e->flags |= kLVEntrySuperseded;
  }
  if (!entry) entry = newEntry();
  *entry = _LVLayerAnimation{};
  // The copy's reference moves into the entry, and LVLayerFreeAnimation releases it; the copy
  // pointer stays usable below because the entry keeps the object alive.
  entry->animation = static_cast<LVAnimation*>(copied.leak());
  // The entry takes over the key path, so it is not freed here, unlike in the functions that only
  // search with one.
  entry->key_path = path;
  entry->key = static_cast<MRString*>(key->copy().leak());
  entry->sequence = sequence;
  if (copy->isRemovedOnCompletion()) entry->flags |= kLVEntryRemovedOnCompletion;
  // Also set when an earlier entry's record was reused. It makes LVLayerRemoveAnimation flag this
  // entry instead of unlinking it at once.
  if (metKey) entry->flags |= kLVEntryReplaced;
  const uint32_t property = copy->propertyFlagsForLayer(model);
  if (property & kLVAnimationEvaluatedByRender) entry->flags |= kLVEntryRender;
  if (property & kLVAnimationEvaluatedByClient) entry->flags |= kLVEntryClient;
  if (property & kLVAnimationNeedsDisplay) entry->flags |= kLVEntryNeedsDisplay;
  if ((entry->flags & kLVEntryClient) && (entry->flags & kLVEntryNeedsDisplay))
    LVLayerSetFlags(model, kLVLayerFlagAnimatedDrawing);
  // Only methods the delegate has are marked pending, so an entry without them queues no callback.
  if (MRObject* delegate = copy->delegate()) {
    const uint32_t methods = LVLayerLookupDelegateMethods(t, delegate);
    if (methods & kLVDelegateAnimationDidStart) entry->callback_flags |= kLVEntryStartPending;
    if (methods & kLVDelegateAnimationDidStop) entry->callback_flags |= kLVEntryStopPending;
  }
  // The entry holds its own reference to the continuation, given up when its stop is scheduled or
  // when it is freed, whichever comes first.
  if (t->levels && t->levels->continuation) entry->continuation = Continuation::ref(t->levels->continuation);

  // Ordered by begin time, then by the order of adding.
  const double begin = entryBeginTime(entry);
  // Ties on begin time go by sequence: with entries beginning at 0, 0 and 5, a new one beginning
  // at 0 lands third, before the 5.
  _LVLayerAnimation** p = link;
  while (*p && !(entryBeginTime(*p) > begin || (entryBeginTime(*p) == begin && (*p)->sequence > sequence)))
    p = &(*p)->next;
  entry->next = *p;
  *p = entry;
  LVLayerSetAnimations(model, *link);
  markAnimationsChanged(model, t);
}

void LVLayerRemoveAnimation(LVLayer* layer, const MRString* key, bool all) {
  if (!layer || (!all && !key)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LVLayer* model = modelOf(layer, t);
  if (!model || !model->ivars.animations) return;
  LV::Render::KeyPath path = 0;
  if (!all) LV::Render::key_path_set(&path, key);
  LV::TransactionLock lock(t);
  _LVLayerAnimation** p = reinterpret_cast<_LVLayerAnimation**>(&model->ivars.animations);
  while (_LVLayerAnimation* e = *p) {
    // Entries already flagged as removed are passed over, so repeating a removal changes nothing
    // more for them.
    if ((e->flags & kLVEntryRemoved) || (!all && !LV::Render::key_path_equal(&e->key_path, &path))) {
      p = &e->next;
      continue;
    }
    // Only an entry that is neither committed nor a replacement is unlinked here. The link is
    // moved on first, because queueing the entry clears its next pointer.
    if (!(e->flags & (kLVEntryCommitted | kLVEntryReplaced))) {
      *p = e->next;
      LVLayerScheduleStopCallback(e);
      LVLayerQueueFreeAnimation(e);
      continue;
    }
    // The entry stays in the list but is hidden from key listing and lookup.
    e->flags |= kLVEntryRemoved;
    p = &e->next;
  }
  LV::Render::key_path_free(&path);
  LVLayerSetAnimations(model, LVLayerGetAnimations(model));
  markAnimationsChanged(model, t);
}

Ref<MRArray> LVLayerAnimationKeys(LVLayer* layer) {
  LV::Transaction* t = LV::Transaction::ensure();
  LVLayer* model = layer ? modelOf(layer, t) : nullptr;
  if (!model) return nullptr;
  LV::TransactionLock lock(t);
  std::vector<MRObject*> keys;
  for (_LVLayerAnimation* e = LVLayerGetAnimations(model); e; e = e->next)
    if (!(e->flags & (kLVEntryRemoved | kLVEntrySuperseded))) keys.push_back(e->key);
  // No live keys gives null, not an empty array.
  if (keys.empty()) return nullptr;
  return MRArray::arrayWithObjects(keys.data(), keys.size());
}

Ref<LVAnimation> LVLayerAnimationForKey(LVLayer* layer, const MRString* key) {
  if (!layer || !key) return nullptr;
  LV::Transaction* t = LV::Transaction::ensure();
  LVLayer* model = modelOf(layer, t);
  if (!model || !model->ivars.animations) return nullptr;
  LV::TransactionLock lock(t);
  LV::Render::KeyPath path = 0;
  LV::Render::key_path_set(&path, key);
  Ref<LVAnimation> found;
  for (_LVLayerAnimation* e = LVLayerGetAnimations(model); e; e = e->next) {
    if ((e->flags & (kLVEntryRemoved | kLVEntrySuperseded)) || !LV::Render::key_path_equal(&e->key_path, &path))
      continue;
    // Takes a reference while the lock is held, so the result outlives a later removal of its
    // entry.
    found = Ref<LVAnimation>(e->animation);
    break;
  }
  LV::Render::key_path_free(&path);
  return found;
}

// --- Callbacks ------------------------------------------------------------------

void LVLayerScheduleStartCallback(_LVLayerAnimation* entry) {
  // Clearing the pending flag below makes a second call harmless: each start is queued at most
  // once per entry.
  if (!(entry->callback_flags & kLVEntryStartPending)) return;
  entry->animation->retain();
  g_start_list.insert(g_start_list.begin(), entry->animation);
  entry->callback_flags &= ~kLVEntryStartPending;
}

void LVLayerScheduleStopCallback(_LVLayerAnimation* entry) {
  // A start still pending is queued first, so an animation that ends early reports both its start
  // and its stop.
  LVLayerScheduleStartCallback(entry);
  // Released whether or not the delegate wants a stop callback.
  if (entry->continuation) {
    Continuation::unref(static_cast<Continuation*>(entry->continuation));
    entry->continuation = nullptr;
  }
  if (!(entry->callback_flags & kLVEntryStopPending)) return;
  entry->animation->retain();
  g_stop_list.insert(g_stop_list.begin(), entry->animation);
  entry->callback_flags &= ~kLVEntryStopPending;
}

void LVLayerQueueFreeAnimation(_LVLayerAnimation* entry) {
  // The caller must have unlinked the entry and saved its successor before this.
  entry->next = nullptr;
  g_free_list.insert(g_free_list.begin(), entry);
}

// With free_record false the contents are released but the record survives for reuse. Pointers are
// cleared as they go, so a second call does not release them again.
void LVLayerFreeAnimation(_LVLayerAnimation* entry, bool free_record) {
  if (entry->animation) entry->animation->release();
  entry->animation = nullptr;
  if (entry->timing) entry->timing->unref();
  entry->timing = nullptr;
  LV::Render::key_path_free(&entry->key_path);
  if (entry->key) entry->key->release();
  entry->key = nullptr;
  if (entry->continuation) Continuation::unref(static_cast<Continuation*>(entry->continuation));
  entry->continuation = nullptr;
  if (free_record) delete entry;
}

void LVLayerDestroyAnimations(LVLayer* layer) {
  _LVLayerAnimation* list = LVLayerGetAnimations(layer);
  if (!list) return;
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  g_non_visible.erase(layer);
  layer->ivars.animations = nullptr;
  while (_LVLayerAnimation* e = list) {
    // The successor is read first because queueing clears the entry's next pointer.
    list = e->next;
    LVLayerScheduleStopCallback(e);
    LVLayerQueueFreeAnimation(e);
  }
  if (!t) LVLayerRunAnimationCallbacks(0, nullptr);
}

void LVLayerSetNextAnimationTime(LV::Transaction* t, double now, double next) {
  bool pending;
  {
    LV::TransactionLock lock(t);
    if (!g_non_visible.empty()) {
      // Works on a snapshot, since erasing from the set inside the loop would invalidate its
      // iterators.
      std::vector<LVLayer*> layers(g_non_visible.begin(), g_non_visible.end());
      for (LVLayer* layer : layers) {
        _LVLayerAnimation** p = reinterpret_cast<_LVLayerAnimation**>(&layer->ivars.animations);
        while (_LVLayerAnimation* e = *p) {
          // Runs for each entry of a non-visible layer, dropped or kept. The pending flags keep
          // later passes from queueing the same callbacks again.
          LVLayerScheduleStopCallback(e);
          // An uncommitted entry that is removed on completion goes, as does a removed one that is
          // not superseded. A committed entry without the removed flag stays linked.
          const bool drop = ((e->flags & kLVEntryRemoved) && !(e->flags & kLVEntrySuperseded)) ||
                            (!(e->flags & kLVEntryCommitted) && (e->flags & kLVEntryRemovedOnCompletion));
          if (drop) {
            *p = e->next;
            LVLayerQueueFreeAnimation(e);
          } else {
            p = &e->next;
          }
        }
        // The loop unlinked entries in place, so the layer's list may be
        // empty already: a layer left without animations leaves the set
        // here, or it would stay in it once it is freed.
        if (!LVLayerGetAnimations(layer)) g_non_visible.erase(layer);
      }
    }
    // Read under the lock; the timers are set after it is released.
    pending = !g_stop_list.empty() || !g_start_list.empty() || !g_free_list.empty();
  }
  // An infinite next means no further time is needed. Otherwise an empty callback is booked, no
  // sooner than a sixtieth of a second from now: with now = 10 and next = 10.001 it is set for
  // about 10.017.
  if (next <= std::numeric_limits<double>::max())
    LV::call_at_time(+[](double, void*) {}, std::max(next, now + 1.0 / 60), nullptr);
  if (pending) LV::call_at_time(&LVLayerRunAnimationCallbacks, now, nullptr);
}

void LVLayerRunAnimationCallbacks(double, void*) {
  std::vector<LVAnimation*> stops, starts;
  std::vector<_LVLayerAnimation*> frees;
  {
    LV::Transaction* t = LV::Transaction::ensure();
    LV::TransactionLock lock(t);
    // Swapping takes all queued work in one short locked step. A callback may add or remove
    // animations, and what that queues waits for a later run instead of changing the lists being
    // walked.
    stops.swap(g_stop_list);
    starts.swap(g_start_list);
    frees.swap(g_free_list);
  }
  if (stops.empty() && starts.empty() && frees.empty()) return;
  MRAutoreleasePool pool;
  // Entries can be freed before the callbacks because each queued animation has a reference of its
  // own.
  for (_LVLayerAnimation* e : frees) LVLayerFreeAnimation(e, true);
  // Each callback on its own: one that raises is logged and the rest are
  // still delivered, and every animation taken is released.
  for (LVAnimation* a : starts) {
    deliver([&] { sendStart(a); });
    a->release();
  }
  for (LVAnimation* a : stops) {
    // The finished flag is read from the animation at delivery, before its reference is released.
    const bool finished = (LVAnimationGetFlags(a) & kLVAnimationFinished) != 0;
    deliver([&] { sendStop(a, finished); });
    a->release();
  }
}

size_t LVLayerPendingAnimationCallbacks() {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  // Counts entries waiting to be freed as well as callbacks, so it can be above zero with no
  // delegate call due.
  return g_stop_list.size() + g_start_list.size() + g_free_list.size();
}

// --- Implicit animations --------------------------------------------------------

Ref<LVAnimation> LVLayerCreateImplicitAnimation(LVLayer* layer, const MRString* keyPath) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t || !keyPath) return nullptr;
  LVLayer* presentation = LVLayerGetPresentationLayer(layer, t);
  if (!presentation) return nullptr;
  // The start value comes from the presentation layer, so a change made during a running animation
  // continues from the value shown there. Without such a value there is no implicit animation.
  Ref<MRObject> value = presentation->valueForKeyPath(keyPath);
  if (!value) return nullptr;
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath(keyPath);
  a->setFromValue(value.get());
  // Looked up once and leaked on purpose, so the shared curve stays valid for the life of the
  // process.
  static LVMediaTimingFunction* const kDefault =
      static_cast<LVMediaTimingFunction*>(LVMediaTimingFunction::functionWithName(kLVMediaTimingFunctionDefault).leak());
  a->setTimingFunction(kDefault);
  return a;
}

// --- The layer's methods ----------------------------------------------------------

void LVLayer::addAnimation_forKey(LVAnimation* animation, const MRString* key) { LVLayerAddAnimation(this, animation, key); }
void LVLayer::removeAnimationForKey(const MRString* key) { LVLayerRemoveAnimation(this, key, false); }
void LVLayer::removeAllAnimations() { LVLayerRemoveAnimation(this, nullptr, true); }
Ref<MRArray> LVLayer::animationKeys() { return LVLayerAnimationKeys(this); }
Ref<LVAnimation> LVLayer::animationForKey(const MRString* key) { return LVLayerAnimationForKey(this, key); }

_LVLayerAnimation* LVLayerGetAnimations(const LVLayer* layer) {
  return static_cast<_LVLayerAnimation*>(layer->ivars.animations);
}
