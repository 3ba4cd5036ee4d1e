#ifndef HELVIN_COMPOSITOR_NODES_IMAGING_NODE_H
#define HELVIN_COMPOSITOR_NODES_IMAGING_NODE_H

// Imaging nodes: the offscreen work of one prepared layer for one frame,
// as a small acyclic graph. Every node produces an image of its region of
// interest; a node that needs its inputs as images asks each for a surface
// and combines them into the destination current when it runs. The head
// of the graph draws into the destination of the render pass.
//
// Nodes live in the frame's arena (or are reused from the context's free
// list) and are never freed singly. A node starts with one reference, which
// belongs to whoever it is first handed to; finalize runs when the last one
// goes.

#include <cstddef>
#include <cstdint>

#include "compositor/context/gstate.h"
#include "compositor/context/resources.h"
#include "toolkit/bounds.h"
#include "toolkit/shape.h"

namespace LV::OGL {

class Context;
struct Layer;

// Every kind fits in one node of this size, the unit of the arena and the
// free list.
inline constexpr size_t kImagingNodeSize = 256;

class ImagingNode {
 public:
  // A node from the context's free list, else from the frame arena; the
  // size asked for is ignored (every node has kImagingNodeSize bytes).
  static void *operator new(size_t size, Context &c) noexcept;
  static void operator delete(void *, Context &) {}
  static void operator delete(void *) {}

  ImagingNode(Context &c, Layer *layer, ImagingNode *in0 = nullptr, ImagingNode *in1 = nullptr,
              ImagingNode *in2 = nullptr);
  virtual ~ImagingNode() = default;
  ImagingNode(ImagingNode const &) = delete;
  ImagingNode &operator=(ImagingNode const &) = delete;

  // Whether the output must go through a surface before it can reach the
  // destination (clipped: clip planes apply).
  virtual bool needs_surface(bool /*clipped*/) const { return false; }
  // Whether the node draws its layer directly.
  virtual bool leaf_node_p() const { return false; }
  // Where the output can be non-transparent, in device pixels.
  virtual void compute_dod(LV::Bounds &out) = 0;
  // Records a region a consumer needs.
  virtual void add_roi(LV::Bounds const &b);
  // Hands the inputs the regions they must deliver for roi.
  virtual void propagate_roi(LV::Bounds & /*roi*/) {}
  // A retained surface holding the output over the region of interest.
  virtual Surface *retain_surface();
  // Draws the output into the current destination from the inputs'
  // surfaces (null where an input is missing).
  virtual void apply(Surface ** /*surfaces*/) {}

  // Makes the destination of a render current.
  class RenderClosure {
   public:
    virtual ~RenderClosure() = default;
    virtual bool set_dest() = 0;
  };

  // Gives the head the region it must deliver and works out the region of
  // interest of every node of the graph.
  void set_roi(LV::Bounds const &b);
  // Renders the node (into the closure's destination, else the current one).
  void render(RenderClosure *closure);
  // Drops one reference from each input (finalising those that reach 0),
  // destroys the node and returns it to the context's free list.
  void finalize(Context &c);
  // The domain of definition, computed on first need.
  LV::Bounds const &dod();
  LV::Bounds roi_bounds() const;
  void retain() { refcount++; }
  // Drops one reference; finalises at 0.
  static void release(ImagingNode *n);

  Context &context;
  Layer *layer;
  ImagingNode *inputs[3];
  ImagingNode *next = nullptr;  // the order of set_roi
  Gstate gstate;
  LV::Bounds dod_{0, 0, -1, 0};  // width -1: not computed
  LV::Shape roi{LV::Bounds::null_};
  int32_t refcount = 1;
  uint32_t debug_tint = 0;

 private:
  void topo_init();
  bool visited_ = false;
  int32_t consumers_ = 0;
};

// The bounding box of a and b; null bounds when both are empty.
LV::Bounds bounds_union(LV::Bounds a, LV::Bounds const &b);
// a n b; null bounds when they do not meet.
LV::Bounds bounds_intersection(LV::Bounds a, LV::Bounds const &b);
bool bounds_infinite(LV::Bounds const &b);

}  // namespace LV::OGL

#endif
