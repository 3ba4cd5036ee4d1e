// Transition objects (type 36): what the transition pass hands the
// compositor for a transition that layers alone cannot show ("fade", image
// filter effects): the effect, the old state, the progress of this frame
// and the cache ids of the two images. The table of callbacks of an effect
// is looked up by type: the seven built-in transitions share one table
// whose layer function builds their result from layers
// (builtin_transitions.cpp); other types come from a registry that only
// the compositor's set-up hook fills.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "render/layers/layer.h"
#include "render/objects/filter.h"
#include "helvin/LVTransform3D.h"
#include "render/objects/object.h"
#include "toolkit/bounds.h"

namespace LV::Render {

class Decoder;
class Filter;
class Layer;
class Transition;
class TransitionAnimation;

// The five slots of an effect's callbacks; any may be null.
struct TransitionCallbacks {
  // The layer's display bounds: (frame rectangle, parent transform, the
  // old state's bounds and the layer's bounds in parent coordinates).
  DXRect (*bounds)(const DXRect &frame, const LVTransform3D &parent, const DXRect &old_bounds,
                   const DXRect &layer_bounds);
  // The layer function: a new layer that shows the transition of the layer
  // at the progress, or null.
  Ref<Layer> (*layer)(Layer *layer, TransitionAnimation *animation, LVAtom type, float progress);
  // The regions of the old and the new image a region of the result
  // needs.
  void (*region)(const Transition *transition, const DXRect &frame, const LVTransform3D &transform,
                 const LV::Bounds &roi, LV::Bounds *old_roi, LV::Bounds *new_roi);
  // Draws the result from the two images (the compositor's context and
  // surfaces).
  void (*render)(const Transition *transition, void *context, const DXRect &frame, void *old_surface,
                 void *new_surface);
  void (*reserved)();
};

// The table of the built-in transitions ("moveIn", "push", "reveal",
// "cube", "alignedCube", "flip", "alignedFlip").
const TransitionCallbacks *builtin_transition_callbacks();
bool is_builtin_transition(LVAtom type);

// Under the registry's lock: makes the registry when missing and enters
// (or replaces) the table for the type. The table must live for the
// process.
void add_transition(LVAtom type, const TransitionCallbacks *callbacks);

class Transition : public Object {
 public:
  enum : uint16_t {
    kFlagOldImage = 0x0080,  // as the animation's flags
    kFlagNewImage = 0x0100,
  };

  // From the animation at the progress with the flags (the animation's
  // kFlagOldImage and kFlagNewImage).
  Transition(const TransitionAnimation &animation, float progress, uint16_t flags);

  // Reads a record (after its type byte); null on error. The cache ids
  // are 0.
  static Ref<Transition> decode(Decoder &decoder);

  // The callbacks of a type: the built-in table for the built-in types;
  // else, when the registry does not exist, the compositor's set-up hook
  // runs first; then the registry's table, or null.
  static const TransitionCallbacks *lookup_transition(LVAtom type);

  LVAtom transition_type() const { return type_; }
  LVAtom subtype() const { return subtype_; }
  Filter *filter() const { return filter_.get(); }
  Layer *source() const { return source_.get(); }
  float progress() const { return progress_; }
  uint32_t old_cache_id() const { return old_cache_id_; }
  uint32_t new_cache_id() const { return new_cache_id_; }
  // As TransitionAnimation::actual_type.
  LVAtom actual_type() const;
  // lookup_transition(actual_type()), looked up once and kept.
  const TransitionCallbacks *callbacks();

  Type type() const override { return kTypeTransition; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

 protected:
  ~Transition() override;

 private:
  Transition() : Object(kTypeTransition) {}

  LVAtom type_ = 0;
  LVAtom subtype_ = 0;
  Ref<Filter> filter_;
  Ref<Layer> source_;
  float progress_ = 0;
  bool looked_up_ = false;
  const TransitionCallbacks *callbacks_ = nullptr;
  uint32_t old_cache_id_ = 0;
  uint32_t new_cache_id_ = 0;
};

// The type of a filter transition: the filter's type for a built-in render
// filter, 0 without one or for an image filter.
LVAtom filter_transition_type(LVAtom type, const Filter *filter);

}  // namespace LV::Render
