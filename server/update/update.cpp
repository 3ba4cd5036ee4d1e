// The frame update record: dirty area, deferred releases and the root
// nodes of the contexts added to it.

#include "server/update/update.h"

#include <atomic>
#include <cmath>

#include "render/context/collect.h"
#include "render/layers/layer.h"
#include "render/objects/object.h"
#include "toolkit/debug_flags.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Holds the seed of the update begun last. Seeds start at 1, since fetch_add returns the old value
// and the constructor adds one to it, which leaves 0 for an update whose heap could not be made.
std::atomic<uint32_t> current_update{0};

}  // namespace

uint32_t current_update_seed() { return current_update.load(std::memory_order_acquire); }

Update::Update(void *memory, size_t size, double time, const void *timestamp, uint32_t retired_seed,
               const Bounds &bounds)
    : time(time), next_time(INFINITY), timestamp(timestamp), bounds(bounds), retired_seed(retired_seed) {
  x_link_init(&nodes);
  heap = memory ? x_heap_new_with_ptr(4096, memory, size) : x_heap_new(4096);
  // Without a heap the seed stays 0 and the shape null, so invalidate does nothing and add_context
  // skips its passes.
  if (!heap) return;
  seed = current_update.fetch_add(1, std::memory_order_acq_rel) + 1;
  // With dirty regions disabled the whole frame starts out dirty; otherwise the area starts empty
  // and invalidate grows it.
  if (LVGetDebugFlags() & kLVDebugDisableDirtyRegions) {
    shape = Shape::new_shape(bounds);
    if (!shape) shape = Shape::empty();
  } else {
    shape = Shape::empty();
  }
}

Update::~Update() {
  collect(time, false);
  // Each listed node carries the reference add_context took. It is unlinked before that reference
  // goes, because the link lies inside the node, and a node left linked would be passed over by
  // later updates.
  while (!x_link_is_empty(&nodes)) {
    LayerNode *node = LayerNode::from_link(nodes.next);
    x_link_remove(&node->link);
    node->unref();
  }
  if (shape) shape->unref();
  if (clip) clip->unref();
  // This must come before the heap is freed, since the list cells live in it.
  release_objects();
  x_heap_free(heap);
}

void Update::invalidate(const Bounds &b) {
  if (!shape || b.is_empty()) return;
  shape_union(&shape, b);
}

void Update::invalidate(const DXRect &rect) { invalidate(Bounds(rect)); }

void Update::invalidate(const Shape *other) {
  if (!shape || !other || other->is_empty()) return;
  shape_union(&shape, other);
}

void Update::invalidate_region(void *region) {
  if (!region) return;
  Shape *s = Shape::new_shape(region);
  if (!s) return;
  invalidate(s);
  s->unref();
}

void Update::set_shape(Shape *next) {
  if (!next || next == shape) return;
  // The new shape is referenced before the old one is dropped, and if no reference can be had the
  // old dirty area stays.
  next = next->ref();
  if (!next) return;
  if (shape) shape->unref();
  shape = next;
}

void Update::set_shape(const DXRect &rect) {
  Shape *s = Shape::new_shape(Bounds(rect));
  if (!s) return;
  set_shape(s);
  s->unref();
}

void Update::set_shape_region(void *region) {
  // A null region empties the dirty area, while in invalidate_region it changes nothing.
  Shape *s = region ? Shape::new_shape(region) : Shape::empty();
  if (!s) return;
  set_shape(s);
  s->unref();
}

void *Update::copy_region() const { return (shape ? shape : Shape::empty())->copy_region(); }

void Update::print_trees() const {
  Bounds box;
  if (shape) shape->get_bounds(box);
  x_log("\n** Render tree at time %f (bounds %d,%d %dx%d) **\n\n", time, box.x, box.y, box.width, box.height);
  for (const x_link *l = nodes.next; l != &nodes; l = l->next) {
    const LayerNode *node = LayerNode::from_link(const_cast<x_link *>(l));
    show_object(node->layer);
  }
}

void Update::release_object(Object *object) {
  if (!object) return;
  auto *cell = heap ? static_cast<Released *>(x_heap_malloc(heap, sizeof(Released))) : nullptr;
  if (!cell) {
    // Without arena memory the object cannot wait: the caller's reference
    // goes now, which is safe only because nothing draws a failed frame.
    object->unref();
    return;
  }
  // New cells go to the front, so objects deferred as A, B are released as B, A.
  cell->object = object;
  cell->next = released_;
  released_ = cell;
}

void Update::release_objects() {
  // The list is detached first, so a later call, such as the destructor's, cannot release the same
  // objects twice.
  Released *list = released_;
  released_ = nullptr;
  for (; list; list = list->next) list->object->unref();
}

}  // namespace LV::Render
