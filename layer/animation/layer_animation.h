// The animations of a layer: one entry per animation added with
// addAnimation:forKey:, kept in a singly linked list on the layer ordered
// by begin time and then by the order of adding. Entries are made,
// changed and freed under the global layer lock. The start and stop
// callbacks of the animations' delegates are gathered into process-wide
// lists and delivered on the main thread through the callback timer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/runtime/ref.h"
#include "render/animation/timing.h"
#include "render/objects/key_path.h"

class LVAnimation;
class LVLayer;
class MRArray;
class MRString;
namespace LV {
struct Transaction;
}

// Entry flags.
enum : uint8_t {
  kLVEntryRemovedOnCompletion = 0x01,
  kLVEntryCommitted = 0x02,
  kLVEntryRemoved = 0x04,
  kLVEntrySuperseded = 0x08,
  kLVEntryReplaced = 0x10,
  kLVEntryClient = 0x20,
  kLVEntryRender = 0x40,
  kLVEntryNeedsDisplay = 0x80,
};

// Callback flags.
enum : uint8_t {
  kLVEntryStartPending = 0x1,
  kLVEntryStopPending = 0x2,
};

struct _LVLayerAnimation {
  _LVLayerAnimation* next;
  LVAnimation* animation;  // retained, read-only
  LV::Render::KeyPath key_path;
  MRString* key;               // retained
  LV::Render::Timing* timing;  // referenced, or null
  uint32_t sequence;
  uint32_t context_id;
  void* continuation;  // a referenced transaction continuation, or null
  uint8_t flags;
  uint8_t callback_flags;
};

// The head of the layer's list.
_LVLayerAnimation* LVLayerGetAnimations(const LVLayer* layer);
// Stores the list head and keeps the list of non-visible animating layers.
// Under the layer lock.
void LVLayerSetAnimations(LVLayer* layer, _LVLayerAnimation* list);

// addAnimation:forKey:, removeAnimationForKey: (a null key removes
// nothing), removeAllAnimations.
void LVLayerAddAnimation(LVLayer* layer, LVAnimation* animation, const MRString* key);
void LVLayerRemoveAnimation(LVLayer* layer, const MRString* key, bool all);
// The keys of the entries that are neither removed nor superseded, in
// list order; null when there are none.
Ref<MRArray> LVLayerAnimationKeys(LVLayer* layer);
// The animation of the first live entry under the key, or null.
Ref<LVAnimation> LVLayerAnimationForKey(LVLayer* layer, const MRString* key);

// Callback scheduling (under the layer lock).
void LVLayerScheduleStartCallback(_LVLayerAnimation* entry);
void LVLayerScheduleStopCallback(_LVLayerAnimation* entry);
// Puts the entry on the list of entries freed at the next delivery.
void LVLayerQueueFreeAnimation(_LVLayerAnimation* entry);
// Releases what the entry holds; frees the record when asked.
void LVLayerFreeAnimation(_LVLayerAnimation* entry, bool free_record);
// Frees every entry of a layer being destroyed (stop callbacks scheduled).
void LVLayerDestroyAnimations(LVLayer* layer);
// Moves the layer onto or off the non-visible list as its visibility
// changes. Under the layer lock.
void LVLayerAnimationsVisibilityChanged(LVLayer* layer, bool visible);

// The end of a commit: stop callbacks of non-visible layers, the wake-up
// at the next animation time, and the delivery of pending callbacks.
void LVLayerSetNextAnimationTime(LV::Transaction* t, double now, double next);
// Delivers the pending callbacks now (the callback timer's function).
void LVLayerRunAnimationCallbacks(double time, void* info);

// The implicit animation of a key path: a basic animation from the value
// of the presentation copy; null without one.
Ref<LVAnimation> LVLayerCreateImplicitAnimation(LVLayer* layer, const MRString* keyPath);

// The number of entries waiting for delivery (for tests).
size_t LVLayerPendingAnimationCallbacks();
