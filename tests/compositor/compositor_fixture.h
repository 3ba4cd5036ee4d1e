// Shared pieces of the compositor tests: a recording back end that makes
// surfaces and binds images, and small layer trees of render layers and
// layer nodes.
#pragma once

#include <memory>
#include <vector>

#include "compositor/recording/recording_context.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL::test {

// Records every surface it makes and every image it binds; every surface
// and image binding succeeds.
class SurfaceRecordingContext : public RecordingContext {
 public:
  Surface *create_surface(LV::Bounds const *b) override {
    auto *s = new Surface;
    s->bounds = *b;
    s->width = uint32_t(b->width), s->height = uint32_t(b->height);
    s->use_count = 1;
    s->image_kind = kImagePlain;
    made.push_back(*b);
    owned.emplace_back(s);
    return s;
  }
  void finalize_surface(Surface *) override {}  // owned by the test
  Image *bind_image_impl(unsigned unit, LV::Render::Texture *t, unsigned flags, TextureFilter,
                         TextureFilter, float, float *rect) override {
    bound_images.push_back({unit, t, flags});
    rect[0] = 0, rect[1] = 0, rect[2] = 1, rect[3] = 1;
    return &record;
  }
  Image record;  // what every bind answers
  struct Bind {
    unsigned unit;
    LV::Render::Texture *texture;
    unsigned flags;
  };
  std::vector<LV::Bounds> made;
  std::vector<Bind> bound_images;
  std::vector<std::unique_ptr<Surface>> owned;
};

// A w x h image (at most 64 texels) over clear pixels.
inline Ref<LV::Render::Image> image_of(uint32_t w, uint32_t h) {
  static uint32_t pixels[64] = {};
  size_t const rb = 4 * w;
  return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, w, h, 1, nullptr, pixels, &rb, nullptr,
                                      nullptr);
}

// A render layer of the given bounds.
inline Ref<LV::Render::Layer> make_layer(DXRect bounds) {
  Ref<LV::Render::Layer> l = LV::Render::Layer::new_layer();
  l->set_bounds(bounds);
  return l;
}

// A node drawing the layer; the caller owns the node's one reference.
inline LV::Render::LayerNode *make_node(LV::Render::Layer *layer) {
  LV::Render::LayerNode *n = LV::Render::LayerNode::new_node();
  n->exchange_layer(layer);
  return n;
}

// A child node under parent (the list takes the reference).
inline LV::Render::LayerNode *add_child(LV::Render::LayerNode *parent, LV::Render::Layer *layer) {
  LV::Render::LayerNode *n = make_node(layer);
  n->parent = parent;
  parent->push_back(n);
  return n;
}

}  // namespace LV::OGL::test
