// The frame update's node of one render layer: its place in the node tree
// of one frame, the layer drawn for it (the committed one or an animated
// copy), its frame transform into the parent's space, and what the two
// preparation passes computed for it (depth range, opacity, opaque area).
// Nodes are reference-counted; the layer's Handle caches one between
// frames so that the next frame rebuilds only what changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "helvin/LVTransform3D.h"
#include "toolkit/bounds.h"
#include "toolkit/link.h"

namespace LV {
class Shape;
}

namespace LV::Render {

class Handle;
class Layer;
class Object;

// One plane that cuts a node's rectangle: points (x, y, z, w) of the
// parent's space with a·x + b·y + c·z + d·w ≥ 0 remain. count is the
// number of entries from this one to the end of the list.
struct ClipPlane {
  ClipPlane *next;
  uint32_t count;
  double plane[4];
};

class LayerNode;

// What a frame update keeps of a node's child list between frames, so that
// a group recomputed only because some of its children animate walks those
// children alone. The children are split into the clean ones (their handle
// reports nothing to recompute, so both passes would take their cached
// path) and the rest; the clean ones are summed up here.
struct KeptChildren {
  uint32_t change_count = 0;    // handle_change_count() when summed up
  uint32_t children = 0;        // every child in the list
  uint32_t node_flags = 0;      // the kGroupOpacityDisabled and kEdgeAADisabled bits of the clean children
  uint32_t pass_one_report = 0; // what the clean children give the parent in pass one
  uint32_t pass_two_report = 0; // and in pass two
  bool reads_background = false;
  bool opaque = false;          // some clean child has an opaque area
  LV::Bounds bounds;            // the clean children's display areas together
  std::vector<LayerNode *> others;  // the other children, in list order (held by the list)
};

// A list link that knows its node.
struct NodeLink : x_link {
  LayerNode *owner;
};

class LayerNode {
 public:
  // Node flags.
  enum : uint32_t {
    kFlipped = 0x001,
    kMark = 0x002,
    kDepthStale = 0x004,
    kBehindViewer = 0x008,
    kSortSublayers = 0x010,
    kLayerProper = 0x020,
    kReflected = 0x040,
    kGroupOpacityDisabled = 0x080,
    kEdgeAADisabled = 0x100,
    // The child list holds one node for every sublayer, in the order the
    // first pass added them, and nothing has been taken out or reordered.
    kListIntact = 0x200,
  };

  LayerNode() {
    link.owner = this;
    x_link_init(&link);
    x_link_init(&sublayers);
  }
  LayerNode(const LayerNode &) = delete;
  LayerNode &operator=(const LayerNode &) = delete;
  virtual ~LayerNode();

  // A node with count 1 and flags kDepthStale; null when memory runs out.
  static LayerNode *new_node();
  // Makes a node that nothing else holds (count 1, in no list, no handle,
  // made by new_node) what new_node makes, in its own storage. The block
  // of its frame transform stays, unset, for the first pass to write
  // before anything reads it.
  static LayerNode *renew(LayerNode *node);

  void ref() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the node.
  void unref() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete_node(this);
  }
  // Drops one reference without deleting; whether it was the last.
  bool unref_no_delete() { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  int32_t refcount() const { return count_.load(std::memory_order_relaxed); }
  // Frees a node whose count reached 0 and, without recursion, every node
  // below it whose count thereby reaches 0.
  static void delete_node(LayerNode *node);

  static LayerNode *from_link(x_link *l) { return static_cast<NodeLink *>(l)->owner; }
  // Calls f on each child, front-most first; f may unlink the child.
  template <class F>
  void for_each_sublayer(F f) {
    for (x_link *l = sublayers.next, *next; l != &sublayers; l = next) {
      next = l->next;
      f(from_link(l));
    }
  }
  // Adds a child at the head (front) or the tail (back) of the sublayers;
  // the list takes over one reference.
  void push_front(LayerNode *child) { x_link_insert_after(&sublayers, &child->link); }
  void push_back(LayerNode *child) { x_link_insert_before(&sublayers, &child->link); }
  // Unlinks every child and drops the list's references.
  void clear_sublayers();
  // Forgets what was kept of the child list.
  void drop_kept();
  bool has_sublayers() const { return !x_link_is_empty(&sublayers); }

  // Replaces the layer (new reference taken, the old one returned to the
  // caller, who releases it or hands it to the update).
  Layer *exchange_layer(Layer *layer);
  // Replaces the frame transform (copied) or clears it with null.
  void set_frame_transform(const LVTransform3D *t);
  void set_mask(LayerNode *mask);
  // Replaces the transition object (new reference taken, the old one
  // returned to the caller, who releases it or hands it to the update).
  Object *exchange_transition(Object *transition);
  // Drops the node of the old state (its reference released).
  void drop_transition_node();
  void set_opaque_shape(Shape *shape);  // takes over one reference
  void set_sublayers_opaque(Shape *shape);
  // Prepends a cutting plane and marks the depth range stale.
  void clip_node(const double plane[4]);
  void free_clip_planes();
  uint32_t clip_plane_count() const { return clip_planes ? clip_planes->count : 0; }
  // A copy of the node and (recursively, in order) its children; no handle.
  LayerNode *copy_node() const;
  // Keeps the side of the plane where it is non-negative; the returned
  // copy gets the other side.
  LayerNode *split_node(const double plane[4]);
  // The nearest node on both parent chains, or null.
  LayerNode *shared_ancestor(LayerNode *other);

  NodeLink link;     // in the parent's sublayers or an update's nodes
  x_link sublayers;  // front-most first
  uint32_t flags = kDepthStale;
  Layer *layer = nullptr;     // counted
  Handle *handle = nullptr;   // cached back link, cleared by the handle
  LayerNode *parent = nullptr;
  LayerNode *mask = nullptr;  // counted
  // What the transition pass of the layer's animations gave the
  // compositor (a Transition), or null.
  Object *transition = nullptr;  // counted
  // The node of the old state that the transition shows, or null.
  LayerNode *transition_node = nullptr;  // counted
  LVTransform3D *frame_transform = nullptr;  // owned
  // The extra transform of a replicator instance (owned), or null; not
  // copied by copy_node.
  LVTransform3D *instance_transform = nullptr;
  double frame_offset[3] = {0, 0, 0};
  Shape *opaque_shape = nullptr;      // counted
  Shape *sublayers_opaque = nullptr;  // counted
  ClipPlane *clip_planes = nullptr;   // owned, newest first
  float min_z = 0;
  float max_z = 0;
  float opacity = 1;
  uint32_t color = 0xFFFFFFFF;
  double reflection = 0;
  KeptChildren *kept = nullptr;  // owned
  // The seed of the last update whose first pass kept the child list.
  uint32_t kept_seed = 0;
  // Scratch of the depth sort (its occlusion record), valid only inside it.
  void *sort_data = nullptr;

 private:
  std::atomic<int32_t> count_{1};
};

// Channel-by-channel product of two packed colours.
uint32_t mul_8888(uint32_t a, uint32_t b);

}  // namespace LV::Render
