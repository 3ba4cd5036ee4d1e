// Compositing filters: the blend function a layer composites with.

#include <cstring>

#include "compositor/prepare/layer_image.h"
#include "helvin/LVAtom.h"
#include "render/objects/filter.h"

namespace LV::OGL {

namespace {

struct CompositingType {
  char const *name;
  uint8_t blend;
  bool unbounded;
};

constexpr CompositingType kTypes[] = {
    {"clear", 0, true},     {"copy", 1, true},       {"sourceOver", 2, false},
    {"sourceIn", 3, true},  {"sourceOut", 4, true},  {"sourceAtop", 5, false},
    {"destOver", 6, false}, {"destIn", 7, true},     {"destOut", 8, false},
    {"destAtop", 9, true},  {"xor", 10, false},      {"plusL", 11, false},
    {"multiply", 12, false},
};

}  // namespace

void prepare_compositing_filter(Layer &l, LV::Render::Filter const *filter) {
  if (!filter) return;
  // An image filter composites through the bridge: the layer's image is
  // copied into place by the filter's result.
  if (filter->is_image_filter()) {
    l.set_blend_function(1);
    l.flags |= kLayerFilterCompositing | kLayerUnboundedCompositing | kLayerNonDefaultCompositing;
    return;
  }
  char const *name = LVAtomGetCString(filter->filter_type());
  if (name) {
    for (auto const &t : kTypes) {
      if (std::strcmp(t.name, name) != 0) continue;
      l.set_blend_function(t.blend);
      if (t.unbounded) l.flags |= kLayerUnboundedCompositing;
      break;
    }
  }
  if (l.blend_function() != 2) l.flags |= kLayerNonDefaultCompositing;
}

}  // namespace LV::OGL
