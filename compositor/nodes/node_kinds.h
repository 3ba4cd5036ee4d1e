#ifndef HELVIN_COMPOSITOR_NODES_NODE_KINDS_H
#define HELVIN_COMPOSITOR_NODES_NODE_KINDS_H

// The kinds of imaging node. Inputs and what each draws:
//   LayerNode       -          the layer itself (background, contents,
//                              sublayers, border)
//   CacheNode       subtree    a retained offscreen group
//   QuadNode        subtree    the subtree's surface placed by a transform
//   FilterNode      image      a prepared filter over its input
//   ShadowNode      image      the input over its shadow
//   MaskNode        -          a mask layer or the layer's bounds clip
//   CombineNode     up to 3    surfaces combined by a texture function
//   BlendNode       backdrop, image
//   CompositeNode   image, backdrop (through a compositing filter)
//   BackdropNode    -          the destination under the layer
//   TransitionNode  old, new appearance

#include "compositor/nodes/imaging_node.h"
#include "compositor/pass/prepared_layer.h"

namespace LV::Render {
class Filter;
class Transition;
}

namespace LV::OGL {

class LayerNode : public ImagingNode {
 public:
  LayerNode(Context &c, Layer *l) : ImagingNode(c, l) {}
  ~LayerNode() override;
  bool leaf_node_p() const override { return true; }
  void compute_dod(LV::Bounds &out) override;
  Surface *retain_surface() override;
  void apply(Surface **surfaces) override;

  Layer *sublayers = nullptr;  // prepared and not yet rendered
  bool sublayers_prepared = false;

 private:
  void prepare_sublayers();
};

class CacheNode : public ImagingNode {
 public:
  CacheNode(Context &c, Layer *l, ImagingNode *input, uint32_t id);
  void compute_dod(LV::Bounds &out) override { out = inputs[0]->dod(); }
  void propagate_roi(LV::Bounds &roi) override { inputs[0]->add_roi(roi); }
  Surface *retain_surface() override;
  void apply(Surface **surfaces) override { inputs[0]->apply(surfaces); }

  uint32_t cache_id;
  uint8_t invalid = 0;
};

class QuadNode : public ImagingNode {
 public:
  QuadNode(Context &c, Layer *l, ImagingNode *input) : ImagingNode(c, l, input) {}
  void compute_dod(LV::Bounds &out) override;
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;

  uint16_t min_filter = 0x2601, mag_filter = 0x2601;  // linear
};

// One prepared filter item over its input (compositor/prepare/
// filter_items.h): its regions are the item's, and it draws the item.
class FilterNode : public ImagingNode {
 public:
  FilterNode(Context &c, Layer *l, ImagingNode *input, Filter *item)
      : ImagingNode(c, l, input), item(item) {}
  ~FilterNode() override;
  bool needs_surface(bool) const override { return !in_place; }
  void compute_dod(LV::Bounds &out) override;
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;

  Filter *item;
  bool in_place = false;
};

// The input drawn over its shadow; the shadow's regions are mapped
// exactly.
class ShadowNode : public ImagingNode {
 public:
  ShadowNode(Context &c, Layer *l, ImagingNode *input) : ImagingNode(c, l, input) {}
  bool needs_surface(bool) const override { return true; }
  void apply(Surface **surfaces) override;
  void compute_dod(LV::Bounds &out) override;
  void add_roi(LV::Bounds const &b) override;
  void propagate_roi(LV::Bounds &roi) override;
  // b becomes the bounding box of b and b grown by 2.8 x the shadow
  // radius and moved by the shadow offset (against it when not forward).
  void map_bounds(LV::Bounds &b, bool forward) const;
};

class MaskNode : public ImagingNode {
 public:
  MaskNode(Context &c, Layer *l) : ImagingNode(c, l) {}
  ~MaskNode() override;
  bool needs_surface(bool) const override { return true; }
  bool leaf_node_p() const override { return true; }
  void compute_dod(LV::Bounds &out) override;
  void apply(Surface **surfaces) override;

  Layer *mask_layers = nullptr;  // prepared and not yet rendered
  bool mask_prepared = false;

 private:
  void prepare_mask_layer();
};

class CombineNode : public ImagingNode {
 public:
  CombineNode(Context &c, Layer *l, unsigned function, ImagingNode *in0,
              ImagingNode *in1 = nullptr, ImagingNode *in2 = nullptr, float parameter = 0)
      : ImagingNode(c, l, in0, in1, in2), function(function), parameter(parameter) {}
  void compute_dod(LV::Bounds &out) override;
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;

  unsigned function;
  float parameter;
};

class BlendNode : public ImagingNode {
 public:
  BlendNode(Context &c, Layer *l, ImagingNode *backdrop, ImagingNode *image)
      : ImagingNode(c, l, backdrop, image) {}
  void compute_dod(LV::Bounds &out) override;
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;
};

// The layer image composited over the backdrop by a compositing filter
// that runs as an image filter.
class CompositeNode : public ImagingNode {
 public:
  CompositeNode(Context &c, Layer *l, ImagingNode *image, ImagingNode *backdrop,
                LV::Render::Filter *filter)
      : ImagingNode(c, l, image, backdrop), filter(filter) {}
  bool needs_surface(bool clipped) const override { return clipped; }
  void compute_dod(LV::Bounds &out) override;
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;

  LV::Render::Filter *filter;
};

class BackdropNode : public ImagingNode {
 public:
  BackdropNode(Context &c, Layer *l) : ImagingNode(c, l) {}
  bool leaf_node_p() const override { return true; }
  void compute_dod(LV::Bounds &out) override { out = LV::Bounds::infinity_; }
  Surface *retain_surface() override;

  Surface *surface = nullptr;  // set by the render pass while the head renders
};

// A transition drawn by its callbacks: their region function says what
// of each appearance a region needs (both the whole region without one),
// their render function draws the result from the two surfaces. A
// transition without callbacks that carries an image filter runs through
// the image-filter bridge: the two appearances are its input and target
// images at the transition's progress.
class TransitionNode : public ImagingNode {
 public:
  TransitionNode(Context &c, Layer *l, ImagingNode *old_image, ImagingNode *new_image,
                 LV::Render::Transition *transition)
      : ImagingNode(c, l, old_image, new_image), transition(transition) {}
  // A transition through an image filter renders into a surface.
  bool needs_surface(bool) const override;
  void compute_dod(LV::Bounds &out) override { out = LV::Bounds::infinity_; }
  void propagate_roi(LV::Bounds &roi) override;
  void apply(Surface **surfaces) override;

  LV::Render::Transition *transition;
};

// Applies the node's colour to the pending state for a texture draw:
// function 2 with the colour when the node tints, else function 1.
void set_node_texture_function(Context &c, Gstate const &g);
// Draws a node's debug tint (0 for none) over its clip.
void draw_debug_tint(Context &c, ImagingNode const &n);

}  // namespace LV::OGL

#endif
