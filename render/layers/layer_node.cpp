// Frame-update nodes: making, copying, cutting and freeing them.

#include "render/layers/layer_node.h"

#include <new>

#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "toolkit/shape.h"

namespace LV::Render {

LayerNode::~LayerNode() {
  // delete_node has already released the children; a node destroyed
  // directly (a test's) releases what it still holds here.
  clear_sublayers();
  drop_kept();
  if (mask) mask->unref();
  drop_transition_node();
  if (layer) layer->unref();
  if (transition) transition->unref();
  if (opaque_shape) opaque_shape->unref();
  if (sublayers_opaque) sublayers_opaque->unref();
  delete frame_transform;
  delete instance_transform;
  free_clip_planes();
  // The handle may have moved on to another node, whose cache entry must then stay.
  if (handle && handle->node() == this) handle->forget_node();
}

LayerNode *LayerNode::new_node() { return new (std::nothrow) LayerNode; }

LayerNode *LayerNode::renew(LayerNode *node) {
  // The block is taken off the node first, or the destructor would free it. The new node is then
  // built in the same storage, so the pointer stays valid.
  LVTransform3D *block = node->frame_transform;
  node->frame_transform = nullptr;
  node->~LayerNode();
  LayerNode *fresh = new (node) LayerNode;
  fresh->frame_transform = block;
  return fresh;
}

void LayerNode::delete_node(LayerNode *node) {
  // Work list through the parent field: no recursion however deep the
  // tree is.
  node->parent = nullptr;
  // The parent field links the waiting nodes, newest first. For a node with children B and C, each
  // of count 1, B is queued, then C on top; the node is deleted, then C, then B.
  LayerNode *work = node;
  while (work) {
    LayerNode *n = work;
    work = n->parent;
    auto drop = [&work](LayerNode *child) {
      // A child that someone else still holds is only unlinked and lives on.
      if (child->unref_no_delete()) {
        child->parent = work;
        work = child;
      }
    };
    while (!x_link_is_empty(&n->sublayers)) {
      LayerNode *child = from_link(n->sublayers.next);
      x_link_remove(&child->link);
      drop(child);
    }
    if (n->mask) {
      LayerNode *m = n->mask;
      // The field is cleared before the reference is dropped, so that the destructor does not
      // release it a second time.
      n->mask = nullptr;
      drop(m);
    }
    if (n->transition_node) {
      LayerNode *t = n->transition_node;
      n->transition_node = nullptr;
      drop(t);
    }
    // The node may still be in a parent's or an update's list, which would otherwise point to
    // freed memory.
    if (x_link_is_linked(&n->link)) x_link_remove(&n->link);
    n->parent = nullptr;
    delete n;
  }
}

Object *LayerNode::exchange_transition(Object *t) {
  Object *old = transition;
  transition = t ? t->ref() : nullptr;
  return old;
}

void LayerNode::drop_transition_node() {
  LayerNode *t = transition_node;
  transition_node = nullptr;
  if (t) t->unref();
}

void LayerNode::drop_kept() {
  delete kept;
  kept = nullptr;
  flags &= ~uint32_t(kListIntact);
}

void LayerNode::clear_sublayers() {
  // The kept record has plain pointers to children that the list holds, so it must go before they
  // do.
  drop_kept();
  while (!x_link_is_empty(&sublayers)) {
    LayerNode *child = from_link(sublayers.next);
    x_link_remove(&child->link);
    child->unref();
  }
}

Layer *LayerNode::exchange_layer(Layer *next) {
  if (next) next->ref();
  Layer *old = layer;
  layer = next;
  return old;
}

void LayerNode::set_frame_transform(const LVTransform3D *t) {
  if (!t) {
    delete frame_transform;
    frame_transform = nullptr;
    return;
  }
  // An existing block is reused. If there is no memory for a new one, the pointer stays null.
  if (!frame_transform) frame_transform = new (std::nothrow) LVTransform3D;
  if (frame_transform) *frame_transform = *t;
}

void LayerNode::set_mask(LayerNode *m) {
  // The new mask is retained first, so that setting the same mask again cannot free it in between.
  if (m) m->ref();
  if (mask) mask->unref();
  mask = m;
}

void LayerNode::set_opaque_shape(Shape *shape) {
  if (opaque_shape) opaque_shape->unref();
  opaque_shape = shape;
}

void LayerNode::set_sublayers_opaque(Shape *shape) {
  if (sublayers_opaque) sublayers_opaque->unref();
  sublayers_opaque = shape;
}

void LayerNode::clip_node(const double plane[4]) {
  auto *entry = new (std::nothrow) ClipPlane;
  if (!entry) return;
  entry->next = clip_planes;
  // Each entry counts itself and those behind it: after two cuts the list reads 2, 1, and
  // clip_plane_count needs only the head.
  entry->count = clip_plane_count() + 1;
  for (int i = 0; i < 4; ++i) entry->plane[i] = plane[i];
  clip_planes = entry;
  flags |= kDepthStale;
}

void LayerNode::free_clip_planes() {
  while (clip_planes) {
    ClipPlane *next = clip_planes->next;
    delete clip_planes;
    clip_planes = next;
  }
}

LayerNode *LayerNode::copy_node() const {
  LayerNode *copy = new_node();
  if (!copy) return nullptr;
  // The kept record is not copied, so the flag that goes with it is cleared.
  copy->flags = flags & ~uint32_t(kListIntact);
  if (layer) copy->layer = static_cast<Layer *>(layer->ref());
  if (transition) copy->transition = transition->ref();
  // The copy names the same parent but is in no list; whoever asked for it has to insert it.
  copy->parent = parent;
  // The mask, the transition node and the shapes are shared by reference; only the children are
  // copied as nodes.
  copy->set_mask(mask);
  if (transition_node) {
    transition_node->ref();
    copy->transition_node = transition_node;
  }
  if (frame_transform) copy->set_frame_transform(frame_transform);
  for (int i = 0; i < 3; ++i) copy->frame_offset[i] = frame_offset[i];
  if (opaque_shape) copy->opaque_shape = opaque_shape->ref();
  if (sublayers_opaque) copy->sublayers_opaque = sublayers_opaque->ref();
  copy->min_z = min_z;
  copy->max_z = max_z;
  copy->opacity = opacity;
  copy->color = color;
  // The clip planes keep their order: copy the chain front to back.
  ClipPlane **tail = &copy->clip_planes;
  for (const ClipPlane *p = clip_planes; p; p = p->next) {
    auto *entry = new (std::nothrow) ClipPlane(*p);
    if (!entry) break;
    entry->next = nullptr;
    *tail = entry;
    tail = &entry->next;
  }
  // Children in order; copies of deep trees recurse, but the trees copied
  // here are the pieces of a depth sort, whose depth the update caps.
  for (const x_link *l = sublayers.next; l != &sublayers; l = l->next) {
    LayerNode *child = from_link(const_cast<x_link *>(l))->copy_node();
    if (!child) continue;
    child->parent = copy;
    // The list takes over the reference the child's copy was born with.
    copy->push_back(child);
  }
  return copy;
}

LayerNode *LayerNode::split_node(const double plane[4]) {
  // The copy is made before the cut, so that it carries the earlier planes but not this one.
  LayerNode *copy = copy_node();
  clip_node(plane);
  if (copy) {
    // Plane (1, 0, 0, −5) leaves x ≥ 5 here and x ≤ 5 in the copy; points on the plane belong to
    // both.
    const double other[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    copy->clip_node(other);
  }
  return copy;
}

LayerNode *LayerNode::shared_ancestor(LayerNode *other) {
  if (other == this) return this;
  if (!other) return nullptr;
  if (parent == other) return other;
  // A node counts as being on its own chain, so the result may be either argument. The outer walk
  // goes up from this node, so the first match is the nearest.
  for (LayerNode *a = this; a; a = a->parent)
    for (LayerNode *b = other; b; b = b->parent)
      if (a == b) return a;
  return nullptr;
}

uint32_t mul_8888(uint32_t a, uint32_t b) {
  // White leaves the other colour unchanged, so the loop is skipped.
  if (b == 0xFFFFFFFF) return a;
  if (a == 0xFFFFFFFF) return b;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // Adding 1 lets a shift replace the division by 255 while full channels stay exact: 255 with
    // 128 gives 255 × 129 >> 8 = 128, and 128 with 128 gives 64. The largest result is 255, so
    // nothing spills into the next channel.
    out |= ((ca * (cb + 1)) >> 8) << shift;
  }
  return out;
}

}  // namespace LV::Render
