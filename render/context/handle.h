// The render-side identity of one layer id within one render context:
// the current version of the layer (every commit sends a new, immutable
// one), the animations added to the id (which outlive any one version),
// the parent link and the state that frame updates keep between frames.
// Handles are made by their context on first use of an id and never
// travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "render/objects/key_path.h"
#include "render/objects/object.h"
#include "toolkit/bounds.h"
#include "toolkit/list.h"
#include "toolkit/shape.h"

namespace LV::Render {

class Animation;
class Array;
class Context;
class Layer;
class LayerNode;

// A count of the changes made to handles outside the frame update's own
// bookkeeping: new layer versions, commit flags, animations, parent and
// dependence links, dropped nodes. A frame update that kept a group's
// child list from one frame to the next trusts it only while the count
// stands where it was when the list was checked.
uint32_t handle_change_count();
void note_handle_change();
// Whether any handle depends on another (frame updates then spread
// changes between handles that are not parent and child).
bool any_handle_dependences();

class Handle : public Object {
 public:
  // Flag bits of flags(); the frame update reads and clears them.
  enum : uint32_t {
    kFlagChanged = 0x1,
    kFlagRedraw = 0x2,
    kFlagCommitted = 0x8,
    kFlagGeometry = 0x10,
    kFlagAppearance = 0x20,
    // The animation list changed since the layer's animation array was
    // made.
    kFlagAnimationsChanged = 0x80000,
    kFlagsAnimationListChanged = 0x80003,
    // Cleared when a new frame update first touches the handle.
    kFlagsPerFrame = 0x800078,
  };

  // Count 1, the null bounds, the empty shape, everything else zero.
  static Ref<Handle> new_handle(Context *context);

  Layer *layer() const { return layer_.get(); }
  // The owning context; null once invalidated.
  Context *context() const;
  Handle *parent() const { return parent_; }
  void set_parent(Handle *parent) {
    parent_ = parent;
    note_handle_change();
  }
  // Where this layer stands in its parent's sublayers (valid while the
  // parent's sublayers_current() holds).
  uint32_t parent_index() const { return parent_index_; }
  void set_parent_index(uint32_t index) { parent_index_ = index; }
  // Whether every element of the current layer's sublayers is the version
  // installed behind its own handle, whose parent is this handle and whose
  // parent index is the element's index (also when there are none). While
  // it holds, a new version of a sublayer replaces the old one in that
  // array, so that merging a commit can keep the array as it stands
  // (sublayer_links.h).
  bool sublayers_current() const { return sublayers_current_; }
  void set_sublayers_current(bool current) { sublayers_current_ = current; }
  uint32_t handle_flags() const { return flags_; }
  uint32_t previous_flags() const { return previous_flags_; }
  void add_flags(uint32_t bits) { flags_ |= bits; }
  void clear_flags(uint32_t bits) { flags_ &= ~bits; }
  uint32_t update_seed() const { return update_seed_; }
  const Bounds &bounds() const { return bounds_; }
  void set_bounds(const Bounds &bounds) { bounds_ = bounds; }
  Shape *shape() const { return shape_; }
  // Takes over one reference to the shape (null is the empty shape).
  void set_shape(Shape *shape);
  LayerNode *node() const { return node_; }
  // Takes over one reference to the node.
  void set_node(LayerNode *node);
  // The iteration of the layer's timing that the last frame update saw.
  uint32_t timing_iteration = 0;
  // The seed of the last frame update whose first pass reached the layer.
  uint32_t visit_seed = 0;
  // Forgets the cached node without releasing it (the node is being freed).
  void forget_node() { node_ = nullptr; }

  // Replaces the current layer (the caller's reference passes to the
  // handle).
  void set_layer(Ref<Layer> layer);

  // The animation list, ordered by begin time, then by the add sequence
  // number.
  const x_list *animation_list() const { return animations_; }
  // Validates the animation against the current layer, removes every
  // other animation with the same non-empty key path (also when the new
  // one is not valid), and inserts a valid one in order.
  void add_animation(Animation *animation);
  void remove_animation(KeyPath key_path);
  void remove_all_animations();
  // A new array of the animations in the reverse of the list order, or
  // null for an empty list.
  Ref<Array> copy_animations() const;
  // Removes the animations that are removed on completion and have ended
  // at the time; whether any was.
  bool collect_animations(double time);

  void invalidate_node();
  // Starts the handle's state for a frame update (once per seed).
  void update(uint32_t seed);
  // Cuts the handle loose: no context, no layer, no node, no parent link,
  // and no child keeps a link to it.
  void invalidate();

  void add_dependence(Handle *other);
  void remove_dependence(Handle *other);
  const x_list *dependents() const { return dependents_; }
  const x_list *dependencies() const { return dependencies_; }

  Type type() const override { return kTypeHandle; }

  // Handles come from a pool of their own that hands out the lowest free
  // address first: a context's handles lie in the order their layers were
  // first committed, which is the order commits and frame updates walk
  // them, whatever the process freed before.
  static void *operator new(size_t size, const std::nothrow_t &) noexcept;
  static void operator delete(void *block, size_t size) noexcept;

 private:
  explicit Handle(Context *context);
  ~Handle() override;

  Ref<Layer> layer_;
  Context *context_;  // guarded by the handle lock
  Handle *parent_ = nullptr;
  uint32_t parent_index_ = 0;
  bool sublayers_current_ = false;
  x_list *animations_ = nullptr;    // of referenced Animation
  x_list *dependents_ = nullptr;    // of Handle
  x_list *dependencies_ = nullptr;  // of Handle
  uint32_t update_seed_ = 0;
  LayerNode *node_ = nullptr;
  Bounds bounds_;
  Shape *shape_;
  uint32_t flags_ = 0;
  uint32_t previous_flags_ = 0;
};

// Calls f on the handle and on each parent above it, in order. Parent links
// come from what clients commit, so a chain that loops back is cut where
// the loop is found (f may have seen some handles of the loop twice by
// then); the result says whether the top was reached.
template <class F>
bool for_each_handle_upwards(Handle *handle, F f) {
  Handle *slow = handle;
  bool step_slow = false;
  for (Handle *h = handle; h; h = h->parent()) {
    f(h);
    if (step_slow) {
      slow = slow->parent();
      if (slow == h->parent() && slow) return false;
    }
    step_slow = !step_slow;
  }
  return true;
}

// The handle at the top of the parent chain, or null when the chain loops.
Handle *top_handle(Handle *handle);

// Takes an animation out of a handle's list: its was_removed runs, a
// transition animation drops its source, the list's reference goes.
void invalidate_animation(Handle *handle, Animation *animation);

}  // namespace LV::Render
