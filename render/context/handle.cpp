// Handles: the current layer version, the animation list and the cached
// per-frame state of one layer id.

#include "render/context/handle.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/libsystem/spin_lock.h"
#include "render/animation/animation.h"
#include "render/objects/array.h"
#include "render/layers/layer.h"
#include "render/layers/layer_host.h"
#include "render/layers/layer_node.h"
#include "render/context/sublayer_links.h"
#include "toolkit/ordered_pool.h"

namespace LV::Render {

namespace {
// Shared by the handles of all contexts, so a change in one context also makes kept child lists of
// another be checked again. Relaxed order gives a count only; it does not publish the handle's
// data to other threads.
std::atomic<uint32_t> handle_changes{0};
std::atomic<int64_t> dependence_links{0};
}  // namespace

bool any_handle_dependences() { return dependence_links.load(std::memory_order_relaxed) != 0; }

uint32_t handle_change_count() { return handle_changes.load(std::memory_order_relaxed); }
void note_handle_change() { handle_changes.fetch_add(1, std::memory_order_relaxed); }
namespace {

constinit x_ordered_pool handle_pool(sizeof(Handle));

// Guards the context links of handles against readers that reach a handle
// from another context's frame update (layer hosts).
sys::SpinLock _handle_lock;

// An animation without timing sorts as if it began at 0.
double begin_time_of(const Animation *animation) {
  const Timing *timing = animation->timing();
  return timing ? timing->begin_time() : 0.0;
}

}  // namespace

// Does not touch the list: callers unlink or free the cell themselves. The unref comes last
// because it may free the animation.
void invalidate_animation(Handle *handle, Animation *animation) {
  animation->was_removed(handle);
  animation->detach_source();
  animation->unref();
}

namespace {

// Takes every animation the predicate picks out of the list (each through
// invalidate_animation); how many it took.
template <class Predicate>
int remove_animations_if(Handle *handle, x_list **list, Predicate pick) {
  int removed = 0;
  // Walks by the address of the link, so removing the head needs no special case. The cell is
  // unlinked before invalidate_animation, so was_removed sees a list without it.
  x_list **link = list;
  while (*link) {
    auto *animation = static_cast<Animation *>((*link)->data);
    if (!pick(animation)) {
      link = &(*link)->next;
      continue;
    }
    x_list *cell = *link;
    *link = cell->next;
    x_list_free_1_(cell, nullptr);
    invalidate_animation(handle, animation);
    ++removed;
  }
  return removed;
}

}  // namespace

// Also null for a null handle, as the walk then visits nothing.
Handle *top_handle(Handle *handle) {
  Handle *top = nullptr;
  return for_each_handle_upwards(handle, [&](Handle *h) { top = h; }) ? top : nullptr;
}

// Being noexcept, a null result makes the new expression skip the constructor, and new_handle
// returns a null Ref.
void *Handle::operator new(size_t size, const std::nothrow_t &) noexcept {
  return size <= handle_pool.block_size() ? handle_pool.take() : nullptr;
}

void Handle::operator delete(void *block, size_t) noexcept { handle_pool.give(block); }

Ref<Handle> Handle::new_handle(Context *context) {
  return Ref<Handle>::adopt(new (std::nothrow) Handle(context));
}

Handle::Handle(Context *context) : Object(kTypeHandle), context_(context), shape_(Shape::empty()) {}

Handle::~Handle() {
  layer_ = nullptr;
  for (x_list *l = animations_; l; l = l->next) invalidate_animation(this, static_cast<Animation *>(l->data));
  x_list_free_(animations_, nullptr);
  // Dependence links are uncounted and kept on both sides: if A depends on B, A is in B's
  // dependents_ and B in A's dependencies_. Both loops take this handle out of the other side's
  // list, which would otherwise point at freed memory.
  for (x_list *l = dependents_; l; l = l->next) {
    auto *dependent = static_cast<Handle *>(l->data);
    dependent->dependencies_ = x_list_remove_(dependent->dependencies_, this, nullptr);
  }
  x_list_free_(dependents_, nullptr);
  for (x_list *l = dependencies_; l; l = l->next) {
    auto *dependency = static_cast<Handle *>(l->data);
    dependency->dependents_ = x_list_remove_(dependency->dependents_, this, nullptr);
  }
  x_list_free_(dependencies_, nullptr);
  if (shape_) shape_->unref();
  invalidate_node();
}

Context *Handle::context() const {
  // The lock covers the read of the pointer only; the caller gets no reference to the context.
  std::lock_guard<sys::SpinLock> guard(_handle_lock);
  return context_;
}

void Handle::set_shape(Shape *shape) {
  // The old reference goes first, so handing in the shape already held takes a second reference.
  if (shape_) shape_->unref();
  shape_ = shape ? shape : Shape::empty();
}

void Handle::set_node(LayerNode *node) {
  // Also clears the old node's link back to this handle. The new node's link is not set here.
  invalidate_node();
  node_ = node;
}

void Handle::set_layer(Ref<Layer> layer) {
  layer_ = std::move(layer);
  note_handle_change();
}

void Handle::add_animation(Animation *animation) {
  if (!animation) return;
  note_handle_change();
  // An animation that fails validation still removes those with its key below; it is just not
  // inserted. The layer may be null here.
  const bool valid = animation->validate(layer_.get());
  const KeyPath key = animation->identifier();
  if (key != 0) {
    // A key of 0 replaces nothing, so animations without a key path pile up side by side.
    const int replaced = remove_animations_if(this, &animations_, [&](Animation *other) {
      const KeyPath other_key = other->identifier();
      return other != animation && other_key != 0 && key_path_equal(&other_key, &key);
    });
    if (replaced) flags_ |= kFlagsAnimationListChanged;
  }
  if (!valid) return;
  const double begin = begin_time_of(animation);
  const uint32_t sequence = animation->sequence_number();
  size_t position = 0;
  x_list **link = &animations_;
  while (*link) {
    const auto *other = static_cast<const Animation *>((*link)->data);
    const double other_begin = begin_time_of(other);
    // Passes equal entries, so later additions go behind. With (begin, sequence) entries (0,1),
    // (5,2), (5,4), a new (5,3) stops at (5,4) and gets position 2.
    if (!(other_begin < begin || (other_begin == begin && other->sequence_number() <= sequence))) break;
    link = &(*link)->next;
    ++position;
  }
  animation->ref();
  *link = x_list_prepend_(*link, animation, nullptr);
  flags_ |= kFlagsAnimationListChanged;
  animation->was_added(this, position);
}

void Handle::remove_animation(KeyPath key_path) {
  note_handle_change();
  // Unlike add_animation, this has no test for 0: a key_path of 0 is compared like any other.
  const int removed = remove_animations_if(this, &animations_, [&](Animation *animation) {
    const KeyPath key = animation->identifier();
    return key_path_equal(&key, &key_path);
  });
  if (removed) flags_ |= kFlagsAnimationListChanged;
}

void Handle::remove_all_animations() {
  if (!animations_) return;
  note_handle_change();
  // The list is detached first, so was_removed callbacks find the handle already empty.
  x_list *list = animations_;
  animations_ = nullptr;
  for (x_list *l = list; l; l = l->next) invalidate_animation(this, static_cast<Animation *>(l->data));
  x_list_free_(list, nullptr);
  flags_ |= kFlagsAnimationListChanged;
}

Ref<Array> Handle::copy_animations() const {
  const int32_t count = x_list_length(animations_);
  if (count <= 0) return nullptr;
  Ref<Array> array = Array::new_array(uint32_t(count), nullptr, false, 0);
  if (!array) return nullptr;
  Object **elements = array->objects();
  // Filled from the back: a list a, b, c becomes the array c, b, a. Each element takes a reference
  // for the array.
  int32_t i = count;
  for (const x_list *l = animations_; l; l = l->next) {
    auto *animation = static_cast<Animation *>(l->data);
    animation->ref();
    elements[--i] = animation;
  }
  return array;
}

bool Handle::collect_animations(double time) {
  const int removed = remove_animations_if(this, &animations_, [time](Animation *animation) {
    Timing *timing = animation->timing();
    // The end is inclusive: an animation ending at 2.0 goes at time 2.0. One without timing stays.
    return (animation->flags() & Animation::kFlagRemovedOnCompletion) && timing && timing->end_time() <= time;
  });
  if (!removed) return false;
  note_handle_change();
  // The array is rebuilt from the whole list, which also covers earlier additions, so the flag can
  // be cleared. Without a layer nothing is lost, as the first version reads the list regardless.
  if (layer_) layer_->set_animations(copy_animations().get());
  flags_ &= ~kFlagAnimationsChanged;
  return true;
}

void Handle::invalidate_node() {
  LayerNode *node = node_;
  // Cleared before the unref, so nothing that runs during the release finds the node here. The
  // node may outlive this call through other references, hence its handle link is cut too.
  node_ = nullptr;
  if (!node) return;
  note_handle_change();
  node->handle = nullptr;
  node->unref();
}

void Handle::update(uint32_t seed) {
  // Later calls in the same update must not wipe the bounds and shape gathered since the first
  // one. The seed starts at 0, so an update numbered 0 would not start a new handle.
  if (seed == update_seed_) return;
  update_seed_ = seed;
  // Flags of 0x1B are saved whole, then 0x3 remains: kFlagChanged, kFlagRedraw and
  // kFlagAnimationsChanged outlast this step.
  previous_flags_ = flags_;
  flags_ &= ~kFlagsPerFrame;
  bounds_ = Bounds::null_;
  set_shape(nullptr);
}

void Handle::invalidate() {
  note_handle_change();
  {
    std::lock_guard<sys::SpinLock> guard(_handle_lock);
    context_ = nullptr;
  }
  // The animations stay in the list, without their sources, until the destructor releases them.
  for (x_list *l = animations_; l; l = l->next) static_cast<Animation *>(l->data)->detach_source();
  invalidate_node();
  if (layer_)
    if (auto *host = static_cast<LayerHost *>(layer_->subclass(kTypeLayerHost))) host->invalidate();
  // Links between handles are not counted: none may outlive the handle.
  // The parent's array now holds a layer that nothing shows.
  unlink_children(this);
  // Makes the parent's next commit index its sublayers again, even if it keeps the same array.
  if (parent_) parent_->set_sublayers_current(false);
  parent_ = nullptr;
  sublayers_current_ = false;
  layer_ = nullptr;
}

void Handle::add_dependence(Handle *other) {
  // Refusing self links and duplicates keeps one entry on each side per pair, so one
  // remove_dependence undoes the link. No reference is taken.
  if (!other || other == this || x_list_find(dependencies_, other)) return;
  note_handle_change();
  dependence_links.fetch_add(1, std::memory_order_relaxed);
  other->dependents_ = x_list_prepend_(other->dependents_, this, nullptr);
  dependencies_ = x_list_prepend_(dependencies_, other, nullptr);
}

void Handle::remove_dependence(Handle *other) {
  // Tested first so that removing a link that does not exist leaves the count alone.
  if (!other || !x_list_find(dependencies_, other)) return;
  note_handle_change();
  dependence_links.fetch_sub(1, std::memory_order_relaxed);
  other->dependents_ = x_list_remove_(other->dependents_, this, nullptr);
  dependencies_ = x_list_remove_(dependencies_, other, nullptr);
}

}  // namespace LV::Render
