// The animation share of a commit.

#include "layer/commit/commit_animations.h"

#include <cmath>
#include <limits>

#include "layer/animation/animation.h"
#include "layer/animation/layer_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/model/media_timing.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_geometry.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "render/animation/property_animation.h"
#include "render/coding/encoder.h"

namespace LV {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The commit time in the layer's time, computed once per layer.
double commitLayerTime(LVLayer* layer, CommitState* state) {
  if (state->layer_time < 0) {
    double t = state->time;
    state->layer_time = LVLayerConvertTimeBetweenLayers(&t, nullptr, layer) ? t : state->time;
  }
  return state->layer_time;
}

void sendAnimation(LVLayer* layer, Render::Animation* animation, CommitState* state) {
  const uint64_t id = LVRenderObjectId(layer);
  if (Render::Encoder* encoder = state->encoder) encoder->encode_add_animation(id, animation);
  if (Render::Context* render = state->render_context.get()) render->add_animation(id, Ref<Render::Object>(animation));
  state->changed = true;
}

void sendRemoval(LVLayer* layer, const Render::KeyPath& path, CommitState* state) {
  const uint64_t id = LVRenderObjectId(layer);
  if (Render::Encoder* encoder = state->encoder) encoder->encode_remove_animation(id, path);
  if (Render::Context* render = state->render_context.get()) render->remove_animation(id, path);
  state->changed = true;
}

struct Closure {
  Transaction* t;
  double speed;
  int depth;
};

bool collect(LVLayer* layer, double parentTime, double* outNext, Closure* c) {
  uint64_t* word = LVLayerTransactionFlagsLocation(layer, c->t);
  if (*word & kLVWordTimingChanged) c->depth += 1;
  const bool timingBelow = (*word & kLVWordTiming) || (LVLayerGetFlags(layer) & kLVLayerFlagTiming);
  if (c->depth == 0 && !timingBelow) return false;
  const double savedSpeed = c->speed;
  double time = parentTime;
  Ref<Render::Timing> own;
  if (lv_state::get(LVLayerGetState(layer), lv_state::kTimingMayDiffer)) {
    own = LVLayerGetRenderTiming(layer, c->t, false);
    if (own) {
      own->map_time(&time);
      c->speed *= own->speed();
    }
  }
  double next = kInfinity;
  bool remain = false;
  if (_LVLayerAnimation* list = LVLayerGetAnimations(layer)) {
    bool drawing = false;
    _LVLayerAnimation** p = &list;
    while (_LVLayerAnimation* e = *p) {
      if (!(e->flags & kLVEntryCommitted) || !e->timing) {
        p = &e->next;
        continue;
      }
      const double begin = e->timing->begin_time();
      const double end = e->timing->end_time();
      const bool waits = (e->callback_flags & kLVEntryStopPending) || e->continuation;
      double wake = kInfinity;
      bool affects = false;
      if (time >= end) {
        LVAnimationSetFlags(e->animation, kLVAnimationFinished, kLVAnimationFinished);
        LVLayerScheduleStopCallback(e);
        if (e->flags & kLVEntryRemovedOnCompletion) {
          *p = e->next;
          LVLayerQueueFreeAnimation(e);
          continue;
        }
        affects = e->timing->fills_forwards();
      } else if (time >= begin) {
        LVLayerScheduleStartCallback(e);
        if (waits) wake = end;
        affects = true;
      } else {
        if ((e->callback_flags & kLVEntryStartPending) || (e->flags & kLVEntryClient)) {
          wake = begin;
        } else if (waits) {
          wake = end;
        }
        affects = e->timing->fills_backwards();
      }
      if ((e->flags & kLVEntryClient) && (e->flags & kLVEntryNeedsDisplay) && affects) drawing = true;
      next = std::min(next, wake);
      p = &e->next;
    }
    const uint32_t flags = LVLayerGetFlags(layer);
    if (drawing) {
      if (!(c->speed == 0 && c->depth == 0 && (flags & kLVLayerFlagAnimationTimer))) {
        LVLayerSetFlags(layer, kLVLayerFlagAnimationTimer);
        layer->setNeedsDisplay();
        next = time;
      }
    } else if (flags & kLVLayerFlagAnimationTimer) {
      layer->setNeedsDisplay();
      LVLayerClearFlags(layer, kLVLayerFlagAnimationTimer);
    }
    LVLayerSetAnimations(layer, list);
    remain = list != nullptr;
  }
  if (LVLayerArray* sublayers = layer->ivars.sublayers)
    for (size_t i = 0; i < sublayers->count(); ++i) remain |= collect(sublayers->layerAtIndex(i), time, &next, c);
  if (layer->ivars.mask) remain |= collect(layer->ivars.mask, time, &next, c);
  if (std::isfinite(next) && c->speed != 0) {
    if (own) next = own->inverse_map_time(next, parentTime);
    *outNext = std::min(*outNext, next);
  }
  c->speed = savedSpeed;
  word = LVLayerTransactionFlagsLocation(layer, c->t);
  if (remain) {
    LVLayerSetFlags(layer, kLVLayerFlagTiming);
  } else {
    LVLayerClearFlags(layer, kLVLayerFlagTiming);
    *word &= ~uint64_t(kLVWordTiming);
  }
  if (*word & kLVWordTimingChanged) c->depth -= 1;
  return remain;
}

}  // namespace

void LVLayerCommitAnimations(LVLayer* layer, CommitState* state) {
  _LVLayerAnimation* list = LVLayerGetAnimations(layer);
  if (!list) return;
  const uint32_t k = state->context ? state->context->local_id() : 0;
  for (_LVLayerAnimation* e = list; e; e = e->next) {
    if ((e->flags & kLVEntryCommitted) && e->context_id == k) continue;
    if (e->flags & (kLVEntryRemoved | kLVEntrySuperseded)) continue;
    e->context_id = k;
    LVAnimation* a = e->animation;
    if (e->flags & kLVEntryCommitted) {
      if (e->timing) e->timing->unref();
      e->timing = nullptr;
    } else {
      const uint32_t flags = LVAnimationGetFlags(a);
      if ((flags & kLVAnimationProvisionalBegin) || a->beginTime() == 0) {
        LVAnimationSetFlags(a, kLVAnimationReadOnly | kLVAnimationProvisionalBegin, 0);
        a->setBeginTime(commitLayerTime(layer, state));
        LVAnimationSetFlags(a, kLVAnimationReadOnly, kLVAnimationReadOnly);
      }
      e->flags |= kLVEntryCommitted;
    }
    if (e->flags & kLVEntryRender) {
      if (Ref<Render::Animation> render = a->copyRenderAnimationForLayer(layer)) {
        Render::KeyPath identifier = 0;
        Render::key_path_copy(&identifier, &e->key_path);
        render->set_identifier(identifier);
        render->set_sequence_number(e->sequence);
        if (auto* property = dynamic_cast<Render::PropertyAnimation*>(render.get()); property && !property->property()) {
          Render::KeyPath path = 0;
          Render::key_path_copy(&path, &e->key_path);
          property->set_property(path);
        }
        sendAnimation(layer, render.get(), state);
        if (Render::Timing* timing = render->timing()) {
          if (e->timing) e->timing->unref();
          timing->ref();
          e->timing = timing;
        }
      }
    }
    if (!e->timing) {
      LVMediaTimingLockCache();
      Ref<Render::Timing> timing = LVMediaTimingGetRenderTiming(a);
      LVMediaTimingUnlockCache();
      e->timing = timing.leak();
    }
  }
  _LVLayerAnimation** p = &list;
  while (_LVLayerAnimation* e = *p) {
    if (!(e->flags & (kLVEntryRemoved | kLVEntrySuperseded))) {
      e->flags &= ~kLVEntryReplaced;
      p = &e->next;
      continue;
    }
    if ((e->flags & kLVEntryRemoved) && (e->flags & kLVEntryRender) && !(e->flags & kLVEntrySuperseded))
      sendRemoval(layer, e->key_path, state);
    *p = e->next;
    LVLayerScheduleStopCallback(e);
    LVLayerQueueFreeAnimation(e);
  }
  LVLayerSetAnimations(layer, list);
}

void LVLayerCollectAnimations(LVLayer* root, Transaction* t, double* next, double time) {
  Closure c{t, 1.0, 0};
  collect(root, time, next, &c);
}

}  // namespace LV
