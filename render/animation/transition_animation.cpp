// Transition animations: validation, the result at a progress, the wire
// record and the printout.

#include "render/animation/transition_animation.h"

#include <cmath>

#include "platform/libsystem/log.h"
#include "render/animation/transition.h"
#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/layers/layer.h"
#include "render/objects/filter.h"

namespace LV::Render {

TransitionAnimation::~TransitionAnimation() = default;

// Passing the filter that is already held leaves the reference as it is.
void TransitionAnimation::set_filter(Filter *filter) {
  if (filter_.get() != filter) filter_ = Ref<Filter>(filter);
}

void TransitionAnimation::set_source(Layer *source) {
  if (source_.get() != source) source_ = Ref<Layer>(source);
}

// The kept layers hold the layer's handle through their copies: they go
// with the source, so that nothing keeps the handle alive in a cycle.
void TransitionAnimation::detach_source() {
  source_ = nullptr;
  kept_result_ = nullptr;
  free_result_ = nullptr;
  kept_presentation_ = nullptr;
}

LVAtom TransitionAnimation::actual_type() const { return filter_transition_type(type_, filter_.get()); }

bool TransitionAnimation::validate(Layer *layer) {
  // Both refusals come before any change, so a refused animation keeps its source and cache ids as
  // they were.
  if (!timing()) return false;
  if (layer && layer->preserves_depth()) return false;
  if (!source_ && layer) set_source(layer);
  // Zero means that no id has been drawn yet, so validating again keeps the ids drawn the first
  // time.
  if ((flags() & kFlagOldImage) && !old_cache_id_) old_cache_id_ = next_cache_id();
  if ((flags() & kFlagNewImage) && !new_cache_id_) new_cache_id_ = next_cache_id();
  return true;
}

Ref<Object> TransitionAnimation::apply_transition(Layer *layer, double t, bool *made_object) {
  *made_object = false;
  // The source must have exactly the layer type. *made_object is already false here, as it is with
  // every null result.
  if (!source_ || source_->type() != kTypeLayer) return nullptr;
  const double start = std::isfinite(start_progress_) ? start_progress_ : 0.0;
  const double end = std::isfinite(end_progress_) ? end_progress_ : 1.0;
  // Computed in double and narrowed once: start 0.25, end 0.75 and t 0.5 give 0.25 + 0.5 * 0.5 =
  // 0.5. Nothing clamps it, so a t outside 0 to 1 goes beyond the two ends.
  const float p = float(start + t * (end - start));
  const LVAtom type = actual_type();
  const TransitionCallbacks *callbacks = Transition::lookup_transition(type);
  // A table whose layer slot is null is treated like no table at all: both end in a Transition
  // object.
  if (callbacks && callbacks->layer) {
    Ref<Layer> result = callbacks->layer(layer, this, type, p);
    return Ref<Object>(result.get());
  }
  *made_object = true;
  // The mask passes on the two image flags and keeps the animation's other flags out of the
  // object.
  auto *transition = new Transition(*this, p, flags() & (kFlagOldImage | kFlagNewImage));
  return Ref<Object>::adopt(transition);
}

void TransitionAnimation::encode(Encoder &e) {
  // decode() reads the fields in this same order, so a change here needs the same change there.
  // The cache ids and the kept layers are not among the fields written below.
  encode_base(e);
  e.encode_atom(type_);
  e.encode_atom(subtype_);
  e.encode_object(source_.get());
  e.encode_object(filter_.get());
  e.encode_int32(float_to_bits(start_progress_));
  e.encode_int32(float_to_bits(end_progress_));
}

Ref<TransitionAnimation> TransitionAnimation::decode(Decoder &d) {
  Ref<TransitionAnimation> a = Ref<TransitionAnimation>::adopt(new TransitionAnimation);
  if (!a->decode_base(d)) return nullptr;
  a->type_ = d.decode_atom();
  a->subtype_ = d.decode_atom();
  Ref<Object> source = d.decode_object(kTypeLayer);
  // Moves the decoded reference into the field without taking a second one. The cast relies on the
  // type asked for in decode_object().
  a->source_ = Ref<Layer>::adopt(static_cast<Layer *>(source.leak()));
  Ref<Object> filter = d.decode_object(kTypeFilter);
  a->filter_ = Ref<Filter>::adopt(static_cast<Filter *>(filter.leak()));
  a->start_progress_ = bits_to_float(d.decode_int32());
  a->end_progress_ = bits_to_float(d.decode_int32());
  // The error flag stays set once raised, so one test after the last read covers all the fields.
  if (d.error()) return nullptr;
  if (!std::isfinite(a->start_progress_)) a->start_progress_ = 0;
  if (!std::isfinite(a->end_progress_)) a->end_progress_ = 1;
  return a;
}

void TransitionAnimation::show_fields(int indent, uint32_t flags) const {
  if (const char *name = LVAtomGetCString(type_)) x_log(" (type %s)", name);
  if (subtype_) {
    if (const char *name = LVAtomGetCString(subtype_)) x_log(" (subtype %s)", name);
  }
  if (source_) {
    show_newline(indent + 1);
    show_object(source_.get(), indent + 1, flags);
  }
}

}  // namespace LV::Render
