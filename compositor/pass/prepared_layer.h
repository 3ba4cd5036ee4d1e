#ifndef HELVIN_COMPOSITOR_PASS_PREPARED_LAYER_H
#define HELVIN_COMPOSITOR_PASS_PREPARED_LAYER_H

// The prepared layer of a render pass: one layer node of the frame update
// with its classification (the flags word), its transform and the head of
// its imaging-node graph.

#include <cstdint>

#include "compositor/context/gstate.h"
#include "compositor/nodes/imaging_node.h"
#include "helvin/LVTransform3D.h"
#include "toolkit/bounds.h"

namespace LV {
class Shape;
}
namespace LV::Render {
class LayerNode;
class Layer;
class Filter;
}  // namespace LV::Render

namespace LV::OGL {

class Context;

// Flag bits of a prepared layer.
enum : uint32_t {
  kLayerClipToBounds = 0x1,
  kLayerHasMask = 0x2,
  kLayerTranslucent = 0x4,
  kLayerInvisible = 0x8,
  kLayerRoundedCorners = 0x10,
  kLayerBackground = 0x20,
  kLayerBorder = 0x40,
  kLayerContents = 0x80,
  kLayerSublayers = 0x300,
  kLayerShadow = 0x400,
  kLayerSubclassContent = 0x800,
  kLayerGradient = 0x1000,
  kLayerDraws = 0x4000,
  kLayerSeveralParts = 0x8000,
  kLayerFilters = 0x10000,
  kLayerBackgroundFilters = 0x20000,
  kLayerNonDefaultCompositing = 0x40000,
  kLayerUnboundedCompositing = 0x80000,
  kLayerFilterCompositing = 0x100000,
  kLayerOffscreenGroup = 0x200000,
  kLayerFlatten = 0x400000,
  kLayerKeepDepth = 0x1000000,
  kLayerMask = 0x2000000,
};

// Depth cues a layer's own filters hand to its sublayers.
struct LightingParams {
  float scale = 1;
  float bias = 0.35f;
};
struct FogParams {
  float density = 0;
  uint32_t color = 0xffffffff;
};

// One prepared filter: a built-in filter drawn through its callbacks, or
// a chain of image-API filters drawn in one pass.
struct Filter {
  Filter *next = nullptr;
  void *chain = nullptr;
  LV::Render::Filter *filter = nullptr;
  uint32_t cache_id = 0;
};

// One prepared layer of a pass. The clip is owned; head and backdrop hold
// one reference each.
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
  LightingParams *lighting = nullptr;
  FogParams *fog = nullptr;
  void const *gradient = nullptr;   // the multiply-gradient record
  Layer *other = nullptr;           // owned: the old appearance of a transition
  Filter *background_filters = nullptr;
  LVTransform3D transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool translation_only = true;

  uint32_t edge_mask() const { return edge_blend & 0xf; }
  uint8_t blend_function() const { return uint8_t(edge_blend >> 4); }
  void set_blend_function(uint8_t f) { edge_blend = uint8_t((edge_blend & 0xf) | (f << 4)); }
};

// Culls a list of prepared layers (front-most first) front to back against
// g's clip and draws the survivors back to front; every record is
// deallocated afterwards.
void render_layers(Context &c, Layer *list, Gstate const &g);

}  // namespace LV::OGL

#endif
