#ifndef HELVIN_COMPOSITOR_PASS_PREPARED_LAYER_H
#define HELVIN_COMPOSITOR_PASS_PREPARED_LAYER_H

// The records of a render pass: the imaging node a prepared layer draws
// through, and the prepared layer itself.

#include <cstdint>

#include "compositor/context/gstate.h"
#include "toolkit/bounds.h"

namespace LV {
class Shape;
}
namespace LV::Render {
class LayerNode;
class Layer;
}  // namespace LV::Render

namespace LV::OGL {

class Context;

// The base of every imaging node: the Gstate it draws under and its region
// of interest. The node kinds derive from it.
class ImagingNode {
 public:
  virtual ~ImagingNode() = default;
  virtual void render(Context &c) = 0;
  void set_roi(LV::Bounds const &r) { roi = r; }

  Gstate gstate;
  LV::Bounds roi;
};

// Layer flag bits the pass reads.
enum : uint32_t {
  kLayerNonDefaultCompositing = 0x40000,
  kLayerBackgroundFilters = 0x20000,
  kLayerFilterCompositing = 0x100000,
  kLayerMask = 0x2000000,
};

// One prepared layer of a pass. The clip is owned; head and backdrop are
// borrowed from whoever prepared the layer.
struct Layer {
  Layer *next = nullptr;
  Layer const *parent = nullptr;
  LV::Render::LayerNode *node = nullptr;
  LV::Render::Layer *layer = nullptr;
  uint32_t flags = 0;
  uint8_t edge_blend = 0x2f;  // low 4 bits anti-aliased edges, high 4 bits blend function
  LV::Shape *clip = nullptr;
  ImagingNode *head = nullptr;
  ImagingNode *backdrop = nullptr;
};

// Culls a list of prepared layers (front-most first) front to back against
// g's clip and draws the survivors back to front; every record's clip is
// released afterwards.
void render_layers(Context &c, Layer *list, Gstate const &g);

}  // namespace LV::OGL

#endif
